// quandrel-rdf FILE                  the rows of t_spo as tab-separated text (COPY text escapes)
// quandrel-rdf FILE terms [base=IRI] the statements as the syntax reader hands them out, as N-Quads
//                                    (Turtle and RDF/XML resolve relative IRIs against base=, else
//                                    against the file's own file: IRI)
// quandrel-rdf FILE [datamode=S-P-O|Relational|Quads] [class=IRI] [limit=N] [count] | classes
//                                    the data reader's rows (ReaderRows.cpp)
// quandrel-rdf FILE datamode=Quads format=nquads [base=IRI] [contexts=DIR]
//                                    the Quads rows written back as N-Quads, one statement a line
// quandrel-rdf FILE profile          the shape of the file per class and predicate, as TSV
// quandrel-rdf FILE datamode=Tables [class=IRI] [fk=1]
//                                    the tables the graph gives, or one table's rows (TablesCommand.cpp)
// A summary line (statements, rows, diagnostics) and every diagnostic go to standard error.
// Exit status: 0 when the file read cleanly, 1 when it could not be read or gave diagnostics
// (after printing what it read), 2 for a wrong command line.
#include "base/Exception.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/syntax/RdfFormats.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/TurtleReader.h"
#include "rdf/table/SourceProfile.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quandrel;

namespace quandrel {
// These commands are defined in ReaderRows.cpp and TablesCommand.cpp; main picks among them by the
// words after FILE.
bool WantsReaderRows(const std::vector<std::string>& args);
int RunReaderRows(const std::string& file, const std::vector<std::string>& args);
bool WantsTables(const std::vector<std::string>& args);
std::string WrongTablesArgument(const std::vector<std::string>& args);
int RunTables(const std::string& file, const std::vector<std::string>& args);
} // namespace quandrel

namespace {

#ifndef QUANDREL_VERSION
// Printed by --version; a QUANDREL_VERSION defined by the build takes precedence over this one.
#define QUANDREL_VERSION "0.0.0"
#endif

// The extensions come from the loaders' format table, so the text names what the program reads.
const std::string kUsage =
    "usage: quandrel-rdf FILE [ARGUMENT...]\n"
    "Shows what an RDF file gives. It reads\n  " + LoadableRdfExtensionsText() + ";\n"
    "any other extension as RDF/XML.\n"
    "\n"
    "  (no argument)               the rows of the triple table, tab-separated (COPY text escapes)\n"
    "  terms [base=IRI]            the statements as the syntax reader hands them out, as N-Quads;\n"
    "                              base= resolves relative IRIs\n"
    "  datamode=S-P-O|Relational|Quads  the data reader's rows in that data mode\n"
    "  datamode=Tables [fk=1]      after a profile pass, the tables the graph gives (one per\n"
    "                              class): per table and per column a line (name, subjects, type,\n"
    "                              [] for an array, language, IRI, referenced table with fk=1)\n"
    "  datamode=Tables class=IRI   that class's table rows as they would be loaded (class= also\n"
    "                              takes the table's name)\n"
    "  format=nquads               Quads: the rows as N-Quads, one statement a line\n"
    "  base=IRI                    Quads: the document's address, for relative IRIs and contexts\n"
    "  contexts=DIR                Quads: local JSON-LD context files, used before fetching one\n"
    "  class=IRI                   the rows of that class (Relational and Tables modes)\n"
    "  limit=N                     at most N rows of the data reader\n"
    "  count                       the number of the data reader's rows only\n"
    "  classes                     the classes of the file, one per line\n"
    "  profile                     per class (rdf:type, \"untyped\" without one) a row with its\n"
    "                              subject count, then a row per predicate on its subjects; TSV\n"
    "                              with the columns class, predicate, subjects (of the class, or\n"
    "                              having the predicate), share, max_per_subject, iri_objects,\n"
    "                              blank_objects, literal_objects, datatypes and languages\n"
    "                              (NAME=COUNT ...), longest_literal (characters), object_classes\n"
    "                              (classes of the IRI and blank objects, or untyped, external,\n"
    "                              unknown), scattered_subjects (see quandrel-rdf(1))\n"
    "  -h, --help                  this text\n"
    "  --version                   the version\n"
    "\n"
    "A summary line and every diagnostic go to standard error. Exit status: 0 when the file read\n"
    "cleanly, 1 when it could not be read or gave diagnostics, 2 for a wrong command line.\n";

// Checks the arguments after FILE; an empty result means they are fine.
std::string WrongArgument(const std::vector<std::string>& args) {
    const bool terms = !args.empty() && args[0] == "terms";
    // profile takes nothing after it, so "profile x" fails with "unknown argument after profile:
    // x".
    if (!args.empty() && args[0] == "profile")
        return args.size() > 1 ? "unknown argument after profile: " + args[1] : std::string();
    if (!terms && WantsTables(args)) return WrongTablesArgument(args);
    for (std::size_t i = terms ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto named = [&](const char* name) { return a.rfind(name, 0) == 0; };
        if (terms) {
            // After terms only base= passes, and its value is not checked.
            if (!named("base=")) return "unknown argument after terms: " + a;
        } else if (a == "count" || a == "classes" || named("class=") || named("limit=")) {
        } else if (named("datamode=")) {
            if (a != "datamode=S-P-O" && a != "datamode=Relational" && a != "datamode=Quads")
                return "datamode= takes S-P-O, Relational, Quads or Tables: " + a;
        } else if (named("format=") || named("base=") || named("contexts=")) {
            // datamode=Quads may appear anywhere among the arguments, before or after these words.
            // The message names the argument with its '=', as in "contexts= goes with
            // datamode=Quads: contexts=d".
            if (std::find(args.begin(), args.end(), "datamode=Quads") == args.end())
                return a.substr(0, a.find('=') + 1) + " goes with datamode=Quads: " + a;
            if (named("format=") && a != "format=nquads") return "format= takes nquads: " + a;
        } else if (a == "terms" || a == "profile") {
            return a + " comes right after FILE";
        } else {
            return "unknown argument: " + a;
        }
    }
    return {};
}

// Writes v in COPY text format. The backslash is doubled first, so each escape reads back
// unambiguously; for example a tab followed by x becomes the two characters backslash and t, then
// x. All other bytes pass through unchanged, UTF-8 included. NULL is never produced here, so
// callers write \N themselves; a value that is literally \N comes out as \\N and so stays text.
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

// Sink that writes each statement at once to stdout as one N-Quads line and each diagnostic to
// stderr. The two counts feed the summary line and the exit status.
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

// Picks the parser from the file's extension and sends every statement through one TTermPrinter,
// so all formats print alike.
int PrintTerms(const std::string& file, const std::string& base) {
    const std::string format = FormatFromExtension(file);
    TTermPrinter printer;
    if (format == "ntriples" || format == "nquads") {
        TBlockTextReader reader(file);
        const std::string fromBom = EncodingNameFromBom(reader.ByteOrderMark);
        // Only the two byte order marks EncUnicode and EncUnicodeBigEndian are honoured; anything
        // else, including no mark, is read as UTF-8.
        reader.SetEncodingName(fromBom == EncUnicode || fromBom == EncUnicodeBigEndian ? fromBom : EncUtf8);
        // The flag tells the parser whether the file is N-Quads.
        TNTriplesReader parser(printer, format == "nquads", file);
        // Here an empty base stays empty; unlike Turtle and RDF/XML below, there is no fallback to
        // the file's own IRI.
        parser.Base = base;
        parser.ParseAll(reader);
    } else if (format == "turtle" || format == "n3") {
        // Turtle and N3 share one reader; with no base= the file's document IRI resolves relative
        // IRIs.
        TTurtleReader::FromFile(file, base.empty() ? DocumentIri(file) : base)->ReadStatements(printer);
    } else if (format == "xml") {
        auto reader = TRdfXmlReader::FromFile(file, base.empty() ? DocumentIri(file) : base);
        reader->ReadDescriptions(printer);
        // A fatal RDF/XML error is raised only after the statements read before it have been
        // printed; main then reports it and exits with 1.
        if (!reader->Fatal().empty()) throw Exception(reader->Fatal());
    } else if (format == "jsonld") {
        // JSON-LD has no term level of its own here: the walker's rows are printed as triples
        auto reader = CreateJsonObjectReader(file);
        TJsonLdWalker walker;
        walker.OnTriple = [&](std::string_view s, std::string_view k, std::string_view v, std::string_view dt,
                              bool literal) {
            // The terms of st are set from these local copies, which live until printer.Statement
            // has written the line.
            std::string sv(s), kv(k), vv(v), dv(dt);
            TRdfStatement st;
            // A "_:" prefix marks a blank node and is dropped, so "_:b0" becomes blank node b0.
            st.Subject.Kind = sv.rfind("_:", 0) == 0 ? TTermKind::BlankNode : TTermKind::Iri;
            st.Subject.Value = st.Subject.Kind == TTermKind::BlankNode ? std::string_view(sv).substr(2) : sv;
            st.Predicate.Kind = TTermKind::Iri;
            st.Predicate.Value = kv;
            st.Object.Kind = literal ? TTermKind::Literal : vv.rfind("_:", 0) == 0 ? TTermKind::BlankNode : TTermKind::Iri;
            st.Object.Value = st.Object.Kind == TTermKind::BlankNode ? std::string_view(vv).substr(2) : vv;
            // A dt containing ':' is taken as a datatype IRI, any other as a language tag. An
            // empty dt therefore sets an empty language.
            if (literal && dv.find(':') != std::string::npos) st.Object.Datatype = dv;
            else if (literal) st.Object.Language = dv;
            printer.Statement(st);
        };
        while (reader->ReadNextObject()) walker.WalkRoot(*reader->Value);
    } else {
        // Thrown for any format name not handled above; main turns it into exit status 1.
        throw Exception("Not supported RDF format");
    }
    // stdout is flushed before the summary goes to stderr, so when both streams share a terminal
    // the summary comes last.
    std::fflush(stdout);
    std::fprintf(stderr, "statements: %lld, diagnostics: %lld\n", static_cast<long long>(printer.Statements),
                 static_cast<long long>(printer.Diagnostics));
    return printer.Diagnostics > 0 ? 1 : 0;
}

// One profile pass prints diagnostics as they occur, then writes the whole TSV in one call.
int PrintProfile(const std::string& file) {
    TSourceProfile profile;
    profile.OnDiagnostic = [](const TRdfDiagnostic& d) { std::fprintf(stderr, "%s\n", d.ToString().c_str()); };
    profile.ReadFile(file);
    const std::string out = profile.ToTsv();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "statements: %lld, subjects: %lld, classes: %lld, diagnostics: %lld%s\n",
                 static_cast<long long>(profile.StatementCount), static_cast<long long>(profile.SubjectCount),
                 static_cast<long long>(profile.Classes().size()), static_cast<long long>(profile.DiagnosticCount),
                 profile.Overflowed() ? " (too many subjects to track: some counts are approximate)" : "");
    return profile.DiagnosticCount > 0 ? 1 : 0;
}

// Dumps the triple table after LoadFirst and after each LoadNextBatch; rows adds up each dump's
// RowCount. The buffer is written out once it passes 65536 bytes (1 << 16).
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
    // LoadFirst has to come before HasMore and LoadNextBatch.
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
    return loader->DiagnosticCount > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // -h, --help and --version are honoured at any position, even after FILE, and are checked
    // before FILE and the other arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("quandrel-rdf " QUANDREL_VERSION);
            return 0;
        }
    }
    if (argc < 2) {
        std::fprintf(stderr, "quandrel-rdf: no FILE given\n%s", kUsage.c_str());
        return 2;
    }
    const std::string file = argv[1];
    // A lone "-" is accepted as FILE; a longer word starting with '-' is an unknown option.
    if (file.size() > 1 && file[0] == '-') {
        std::fprintf(stderr, "quandrel-rdf: unknown option: %s\n%s", file.c_str(), kUsage.c_str());
        return 2;
    }
    // Every argument is checked before anything is read, so a wrong command line exits with 2 and
    // prints no rows.
    if (const std::string wrong = WrongArgument(std::vector<std::string>(argv + 2, argv + argc));
        !wrong.empty()) {
        std::fprintf(stderr, "quandrel-rdf: %s\n%s", wrong.c_str(), kUsage.c_str());
        return 2;
    }
    try {
        if (argc >= 3 && std::string_view(argv[2]) == "terms") {
            std::string base;
            for (int i = 3; i < argc; ++i) {
                std::string_view a = argv[i];
                // When base= is given more than once, the last one wins.
                if (a.substr(0, 5) == "base=") base = a.substr(5);
            }
            return PrintTerms(file, base);
        }
        if (argc >= 3 && std::string_view(argv[2]) == "profile") return PrintProfile(file);
        const std::vector<std::string> rest(argv + 2, argv + argc);
        // Tables is tested first because WantsReaderRows also accepts its class= and datamode=
        // words.
        if (WantsTables(rest)) return RunTables(file, rest);
        if (WantsReaderRows(rest)) return RunReaderRows(file, rest);
        // With no arguments, the raw triple table is printed.
        return PrintRows(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
}
