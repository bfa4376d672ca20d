// quandrel-rdf FILE [datamode=S-P-O|Relational] [class=IRI] [limit=N] [count]
//   the rows the RDF reader gives, as the converter reads them: field names, then one line per
//   row (tab-separated, COPY text escapes, \N for NULL); with count only the number of rows.
// quandrel-rdf FILE classes
//   the RDF classes found in the file, one per line.
// quandrel-rdf FILE datamode=Quads format=nquads [base=IRI] [contexts=DIR]
//   the Quads rows written back as N-Quads statements, one a line.
#include "rdf/loaders/QuadsProjection.h"
#include "base/SqlQuote.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

namespace {


// The statement of a Quads row: kinds from the text and the NULL columns.
TRdfStatement QuadsStatement(TRdfReader& reader, std::string (&v)[TQuadsRow::ColumnCount]) {
    for (int i = 0; i < TQuadsRow::ColumnCount; ++i)
        v[i] = reader.FilteredValue(i);
    auto node = [](TRdfTerm& t, const std::string& text) {
        const bool blank = text.rfind("_:", 0) == 0;
        t.Kind = blank ? TTermKind::BlankNode : TTermKind::Iri;
        t.Value = blank ? std::string_view(text).substr(2) : std::string_view(text);
    };
    TRdfStatement st;
    node(st.Subject, v[0]);
    node(st.Predicate, v[1]);
    if (reader.ValueIsNull(3)) {
        node(st.Object, v[2]);
    } else {
        st.Object.Kind = TTermKind::Literal;
        st.Object.Value = v[2];
        if (!reader.ValueIsNull(4))
            st.Object.Language = v[4];
        else if (v[3] != kXsdString)
            st.Object.Datatype = v[3];
    }
    if (!reader.ValueIsNull(5)) node(st.Graph, v[5]);
    return st;
}

void Flush(std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

} // namespace

// True when the arguments ask for the reader's rows rather than the raw triple table.
bool WantsReaderRows(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "count" || a == "classes" || a.rfind("datamode=", 0) == 0 || a.rfind("class=", 0) == 0 ||
            a.rfind("limit=", 0) == 0 || a.rfind("format=", 0) == 0 || a.rfind("base=", 0) == 0 ||
            a.rfind("contexts=", 0) == 0)
            return true;
    return false;
}

int RunReaderRows(const std::string& file, const std::vector<std::string>& args) {
    TRdfReader reader;
    bool countOnly = false, classes = false, nquads = false;
    std::int64_t limit = -1;
    for (const auto& a : args) {
        if (a == "count")
            countOnly = true;
        else if (a == "classes")
            classes = true;
        else if (a.rfind("datamode=", 0) == 0)
            reader.DataMode = a.substr(9);
        else if (a.rfind("class=", 0) == 0)
            reader.ClassType = a.substr(6);
        else if (a == "format=nquads")
            nquads = true;
        else if (a.rfind("base=", 0) == 0)
            reader.QuadsOptions.Base = a.substr(5);
        else if (a.rfind("contexts=", 0) == 0)
            reader.QuadsOptions.ContextsDir = a.substr(9);
        else if (a.rfind("limit=", 0) == 0) {
            const auto v = std::string_view(a).substr(6);
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
            if (ec != std::errc() || p != v.data() + v.size() || limit < 0) {
                std::fprintf(stderr, "quandrel-rdf: limit= needs a number: %s\n", a.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "quandrel-rdf: unknown argument: %s\n", a.c_str());
            return 2;
        }
    }
    reader.SetFileName(file);

    if (classes) {
        // A file read in parts reports the classes of the batches loaded so far: read them all.
        auto fs = TRdfFileStructCache::Instance().GetFileStruct(file);
        fs->Restart();
        fs->SetDataMode("S-P-O");
        fs->OpenRows();
        while (!fs->LoadAll && fs->HasMoreRows())
            fs->NextRow();
        fs->CloseRows();
        std::string out;
        for (const auto& c : fs->Classes->Items()) {
            AppendCopyText(out, c);
            out.push_back('\n');
        }
        Flush(out);
        std::fflush(stdout);
        const TRdfLoader* loader = fs->SettledLoader();
        const std::int64_t diagnostics = loader ? loader->DiagnosticCount : 0;
        if (diagnostics > 0) std::fprintf(stderr, "diagnostics: %lld\n", static_cast<long long>(diagnostics));
        return diagnostics > 0 ? 1 : 0;
    }

    reader.Open();
    const int fields = reader.FieldCount();
    const std::int64_t total = reader.RecordCount();
    if (!reader.IsStreamed() && total > 0) reader.GotoIndex(1);
    std::string out;
    std::string quad[TQuadsRow::ColumnCount];
    if (!countOnly && !nquads) {
        for (int i = 0; i < fields; ++i) {
            if (i) out.push_back('\t');
            AppendCopyText(out, reader.FieldName(i));
        }
        out.push_back('\n');
    }
    std::int64_t rows = 0;
    while (reader.HasNext() && (limit < 0 || rows < limit)) {
        if (!reader.IsStreamed() && reader.RecNo() > total) break;
        if (nquads && !countOnly) {
            out += ToNQuads(QuadsStatement(reader, quad));
            out.push_back('\n');
            if (out.size() > (1 << 16)) Flush(out);
        } else if (!countOnly) {
            for (int i = 0; i < fields; ++i) {
                if (i) out.push_back('\t');
                // a value the row does not have is NULL, written as COPY writes it
                if (reader.ValueIsNull(i))
                    out += "\\N";
                else
                    AppendCopyText(out, reader.FilteredValue(i));
            }
            out.push_back('\n');
            if (out.size() > (1 << 16)) Flush(out);
        }
        ++rows;
        reader.Next();
    }
    // the loader's diagnostics (bad statements skipped) make the exit status 1
    const std::int64_t diagnostics = reader.SkippedStatements();
    // The Quads reader keeps its diagnostics for the caller (the other modes' loaders print theirs).
    if (reader.DataMode == "Quads")
        for (const std::string& d : reader.SkipDiagnostics())
            std::fprintf(stderr, "%s\n", d.c_str());
    reader.Close();
    if (countOnly) out = std::to_string(rows) + "\n";
    Flush(out);
    std::fflush(stdout);
    std::fprintf(stderr, "rows: %lld, record count: %lld%s%s\n", static_cast<long long>(rows),
                 static_cast<long long>(total), reader.IsStreamed() ? " (estimate, streamed)" : "",
                 diagnostics > 0 ? (", diagnostics: " + std::to_string(diagnostics)).c_str() : "");
    return diagnostics > 0 ? 1 : 0;
}

} // namespace quandrel
