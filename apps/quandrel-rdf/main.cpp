// quandrel-rdf FILE                  the rows of t_spo as tab-separated text (COPY text escapes)
// quandrel-rdf FILE terms [base=IRI] the statements as the syntax reader hands them out, as N-Quads
//                                    (Turtle and RDF/XML resolve relative IRIs against base=, else
//                                    against the file's own file: IRI)
// quandrel-rdf FILE [datamode=S-P-O|Relational] [class=IRI] [limit=N] [count] | classes
//                                    the data reader's rows (ReaderRows.cpp)
// A summary line (statements, rows, diagnostics) and every diagnostic go to standard error.
#include "base/Exception.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/TurtleReader.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quandrel;

namespace quandrel {
bool WantsReaderRows(const std::vector<std::string>& args);
int RunReaderRows(const std::string& file, const std::vector<std::string>& args);
} // namespace quandrel

namespace {

void AppendCopyText(std::string& out, std::string_view v) {
    for (char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        default: out.push_back(c);
        }
    }
}

class TTermPrinter : public TRdfSink {
public:
    void Statement(const TRdfStatement& st) override {
        Line = ToNQuads(st);
        Line.push_back('\n');
        std::fwrite(Line.data(), 1, Line.size(), stdout);
        ++Statements;
    }
    void Diagnostic(const TRdfDiagnostic& d) override {
        std::fprintf(stderr, "%s\n", d.ToString().c_str());
        ++Diagnostics;
    }
    std::string Line;
    std::int64_t Statements = 0, Diagnostics = 0;
};

int PrintTerms(const std::string& file, const std::string& base) {
    const std::string format = FormatFromExtension(file);
    TTermPrinter printer;
    if (format == "ntriples" || format == "nquads") {
        TBlockTextReader reader(file);
        const std::string fromBom = EncodingNameFromBom(reader.ByteOrderMark);
        reader.SetEncodingName(fromBom == EncUnicode || fromBom == EncUnicodeBigEndian ? fromBom : EncUtf8);
        TNTriplesReader parser(printer, format == "nquads", file);
        parser.Base = base;
        parser.ParseAll(reader);
    } else if (format == "turtle" || format == "n3") {
        TTurtleReader::FromFile(file, base.empty() ? DocumentIri(file) : base)->ReadStatements(printer);
    } else if (format == "xml") {
        auto reader = TRdfXmlReader::FromFile(file, base.empty() ? DocumentIri(file) : base);
        reader->ReadDescriptions(printer);
        if (!reader->Fatal().empty()) throw Exception(reader->Fatal());
    } else if (format == "jsonld") {
        // JSON-LD has no term level of its own here: the walker's rows are printed as triples
        auto reader = CreateJsonObjectReader(file);
        TJsonLdWalker walker;
        walker.OnTriple = [&](std::string_view s, std::string_view k, std::string_view v, std::string_view dt,
                              bool literal) {
            std::string sv(s), kv(k), vv(v), dv(dt);
            TRdfStatement st;
            st.Subject.Kind = sv.rfind("_:", 0) == 0 ? TTermKind::BlankNode : TTermKind::Iri;
            st.Subject.Value = st.Subject.Kind == TTermKind::BlankNode ? std::string_view(sv).substr(2) : sv;
            st.Predicate.Kind = TTermKind::Iri;
            st.Predicate.Value = kv;
            st.Object.Kind = literal ? TTermKind::Literal : vv.rfind("_:", 0) == 0 ? TTermKind::BlankNode : TTermKind::Iri;
            st.Object.Value = st.Object.Kind == TTermKind::BlankNode ? std::string_view(vv).substr(2) : vv;
            if (literal && dv.find(':') != std::string::npos) st.Object.Datatype = dv;
            else if (literal) st.Object.Language = dv;
            printer.Statement(st);
        };
        while (reader->ReadNextObject()) walker.WalkRoot(*reader->Value);
    } else {
        throw Exception("Not supported RDF format");
    }
    std::fprintf(stderr, "statements: %lld, diagnostics: %lld\n", static_cast<long long>(printer.Statements),
                 static_cast<long long>(printer.Diagnostics));
    return 0;
}

int PrintRows(const std::string& file) {
    auto loader = CreateRdfLoader(file);
    loader->OnDiagnostic = [](const TRdfDiagnostic& d) { std::fprintf(stderr, "%s\n", d.ToString().c_str()); };
    std::string out = "subject\tpredicate\tobject\tgraph_name\tobject_datatype\n";
    std::int64_t rows = 0;
    auto dump = [&] {
        auto& table = *loader->Table;
        for (std::int64_t r = 0; r < table.RowCount(); ++r) {
            for (int c = 0; c < TTripleTable::ColumnCount; ++c) {
                if (c) out.push_back('\t');
                AppendCopyText(out, table.Value(r, c));
            }
            out.push_back('\n');
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        rows += table.RowCount();
    };
    loader->LoadFirst();
    dump();
    while (loader->HasMore()) {
        loader->LoadNextBatch();
        dump();
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "statements: %lld, rows: %lld, diagnostics: %lld\n",
                 static_cast<long long>(loader->StatementCount), static_cast<long long>(rows),
                 static_cast<long long>(loader->DiagnosticCount));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quandrel-rdf FILE [terms [base=IRI]] | [datamode=S-P-O|Relational] [class=IRI] [limit=N] [count] | classes\n");
        return 1;
    }
    const std::string file = argv[1];
    try {
        if (argc >= 3 && std::string_view(argv[2]) == "terms") {
            std::string base;
            for (int i = 3; i < argc; ++i) {
                std::string_view a = argv[i];
                if (a.substr(0, 5) == "base=") base = a.substr(5);
            }
            return PrintTerms(file, base);
        }
        const std::vector<std::string> rest(argv + 2, argv + argc);
        if (WantsReaderRows(rest)) return RunReaderRows(file, rest);
        return PrintRows(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
}
