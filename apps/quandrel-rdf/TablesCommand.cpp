// quandrel-rdf FILE datamode=Tables [fk=1]
//   the tables a graph gives, after a profile pass: per table a line (name, subjects, class IRI),
//   per column a line (name, type with [] for an array, language, predicate IRI, referenced table).
// quandrel-rdf FILE datamode=Tables class=IRI|PREFIX:NAME|TABLE [fk=1]
//   that table's rows as they would be loaded: the column names, then one line per row in COPY
//   text (\N for NULL). Rows of a subject whose statements came back later are printed as they
//   come (the load merges them into the earlier row) and counted as merged.
#include "rdf/table/TablesPlan.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

namespace {

void Flush(std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

// The profile, keeping the prefixes a Turtle file declares: class= may name a class as the file
// writes it (schema:Book).
class TProfileWithPrefixes : public TSourceProfile {
public:
    void Prefix(std::string_view name, std::string_view iri) override {
        Prefixes.emplace(std::string(name), std::string(iri));
    }
    std::map<std::string, std::string> Prefixes;
};

} // namespace

bool WantsTables(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "datamode=Tables") return true;
    return false;
}

// The arguments that go with datamode=Tables; empty when they are fine.
std::string WrongTablesArgument(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "datamode=Tables" || a.rfind("class=", 0) == 0) continue;
        if (a.rfind("fk=", 0) == 0) {
            if (a != "fk=1" && a != "fk=0") return "fk= takes 1 or 0: " + a;
            continue;
        }
        const auto eq = a.find('=');
        return (eq == std::string::npos ? a : a.substr(0, eq + 1)) +
               " does not go with datamode=Tables: " + a;
    }
    return {};
}

int RunTables(const std::string& file, const std::vector<std::string>& args) {
    TTablesOptions options;
    std::string cls;
    for (const auto& a : args) {
        if (a.rfind("class=", 0) == 0) cls = a.substr(6);
        if (a == "fk=1") options.ForeignKeys = true;
    }
    // the profile is let go before the rows are read: the two passes do not hold memory together
    auto profile = std::make_unique<TProfileWithPrefixes>();
    profile->OnDiagnostic = [](const TRdfDiagnostic& d) {
        std::fprintf(stderr, "%s\n", d.ToString().c_str());
    };
    profile->ReadFile(file);
    const TTablesPlan plan = TTablesPlan::FromProfile(*profile, options);
    const char* approximate =
        profile->Overflowed() ? " (too many subjects to track: some counts are approximate)" : "";
    const std::int64_t diagnostics = profile->DiagnosticCount;

    if (cls.empty()) {
        std::string text = plan.ToTsv();
        Flush(text);
        std::fflush(stdout);
        std::size_t columns = 0;
        for (const TTablesTable& t : plan.Tables)
            columns += t.Columns.size();
        std::fprintf(stderr, "statements: %lld, tables: %zu, columns: %zu%s\n",
                     static_cast<long long>(profile->StatementCount), plan.Tables.size(), columns,
                     approximate);
        return diagnostics > 0 ? 1 : 0;
    }

    int table = plan.FindByClass(cls);
    if (table < 0) table = plan.FindByName(cls);
    if (const auto colon = cls.find(':'); table < 0 && colon != std::string::npos) {
        auto prefix = profile->Prefixes.find(cls.substr(0, colon));
        if (prefix != profile->Prefixes.end())
            table = plan.FindByClass(prefix->second + cls.substr(colon + 1));
    }
    if (table < 0) {
        std::string names;
        for (const TTablesTable& t : plan.Tables)
            names += (names.empty() ? "" : ", ") + t.Name + " (" + t.Class + ")";
        std::fprintf(stderr, "quandrel-rdf: no table for class %s; the tables are: %s\n", cls.c_str(),
                     names.c_str());
        return 2;
    }
    const auto chosen = static_cast<std::size_t>(table);
    profile.reset();
    std::string out;
    for (std::size_t c = 0; c < plan.Tables[chosen].Columns.size(); ++c) {
        if (c) out.push_back('\t');
        out += plan.Tables[chosen].Columns[c].Name;
    }
    out.push_back('\n');
    TTablesRows rows(plan);
    rows.OnRow = [&](std::size_t t, const TTablesRows::TRow& row, bool) {
        if (t != chosen) return;
        TTablesRows::AppendCopyLine(out, row);
        if (out.size() > (1 << 16)) Flush(out);
    };
    // the profile pass printed the file's diagnostics already
    rows.OnRejected = [](const TRdfDiagnostic& d) { std::fprintf(stderr, "%s\n", d.ToString().c_str()); };
    rows.ReadFile(file);
    Flush(out);
    std::fflush(stdout);
    std::fprintf(stderr, "statements: %lld, rows: %lld, merged: %lld, rejected: %lld%s\n",
                 static_cast<long long>(rows.StatementCount),
                 static_cast<long long>(rows.RowsPerTable[chosen]),
                 static_cast<long long>(rows.MergedPerTable[chosen]),
                 static_cast<long long>(rows.RejectedCount), approximate);
    return diagnostics > 0 || rows.RejectedCount > 0 ? 1 : 0;
}

} // namespace quandrel
