/*
 * Turns a source profile into a relational plan, then renders that plan as SQL and as a TSV
 * summary. FromProfile makes one table per chosen class, in profile order. Each table starts with
 * the key column "subject", then one column per predicate stem for untagged values and one per
 * language for tagged ones. A `sources` vector runs parallel to each table's columns and keeps the
 * predicate profile behind every untagged column. The optional foreign-key pass reads it after all
 * tables exist, because a reference needs the target table's final name. CreateSql, ForeignKeySql
 * and ToTsv only read the finished plan.
 */
#include "rdf/table/TablesPlan.h"

#include "base/SqlQuote.h"

#include <algorithm>
#include <unordered_set>

namespace quandrel {

namespace {

constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// The server keeps 63 bytes of a name.
constexpr std::size_t kMaxName = 63;

// At most n bytes, not cutting a UTF-8 sequence.
std::string CutName(std::string s, std::size_t n) {
    // Checking the byte at index n is valid here because s.size() > n. A byte of the form 10xxxxxx
    // is a UTF-8 continuation byte, so n steps back until s[n] starts a character. Then resize
    // keeps only whole characters.
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

// Lower case ASCII letters, digits and "_"; other ASCII as "_" (runs of them once, none at the
// ends); letters beyond ASCII stay. A leading digit gets a "_" before it.
std::string Clean(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Work on the unsigned byte so UTF-8 bytes (>= 0x80) compare as large values, not negative
        // ones. Those bytes are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80)
            out.push_back(ch);
        else if (!out.empty() && out.back() != '_')
            out.push_back('_');
    }
    // Separators are only added after some output, so none lead. Trailing ones are dropped here:
    // "--Has-Part--" gives "has_part".
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    // The prefix keeps a digit from starting the identifier: "2nd" becomes "_2nd".
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
    return out;
}

// The name an IRI gives: its local name (after the last "#" or "/", or ":" when it has neither),
// cleaned; fallback when nothing is left.
std::string NameOfIri(std::string_view iri, const char* fallback) {
    while (!iri.empty() && (iri.back() == '#' || iri.back() == '/'))
        iri.remove_suffix(1);
    std::size_t p = iri.find_last_of("#/");
    // With no "#" or "/", fall back to the last ":" (a prefixed form like "urn:x:Foo" gives
    // "foo"). With none at all, the whole text is cleaned.
    if (p == std::string_view::npos) p = iri.rfind(':');
    std::string name = Clean(p == std::string_view::npos ? iri : iri.substr(p + 1));
    return name.empty() ? fallback : name;
}

// name, else name_2, name_3 ... (within 63 bytes) that is not in used; the result is added.
std::string Unique(const std::string& base, std::unordered_set<std::string>& used) {
    std::string name = CutName(base, kMaxName);
    // The suffix is counted before cutting, so the result still fits in 63 bytes. For example, a
    // 63-byte name already used becomes its first 61 bytes plus "_2", then "_3", and so on.
    for (int n = 2; used.count(name); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = CutName(base, kMaxName - suffix.size()) + suffix;
    }
    used.insert(name);
    return name;
}

std::string Qualified(const std::string& schema, const std::string& name) {
    // An empty schema gives an unqualified name.
    return schema.empty() ? PgQuoteIdent(name) : PgQuoteIdent(schema) + "." + PgQuoteIdent(name);
}

} // namespace

TTablesPlan TTablesPlan::FromProfile(const TSourceProfile& profile, const TTablesOptions& options) {
    TTablesPlan plan;
    std::unordered_set<std::string> tableNames;
    // per table, the predicate of each column and the profile it came from (for the references)
    std::vector<std::vector<const TPredicateProfile*>> sources;
    for (const TClassProfile& cls : profile.Classes()) {
        // An empty Classes list selects every class. Otherwise a class not in the list is only
        // recorded in LeftOut and gets no table.
        if (!options.Classes.empty() &&
            std::find(options.Classes.begin(), options.Classes.end(), cls.Class) == options.Classes.end()) {
            plan.LeftOut.push_back(cls.Class);
            continue;
        }
        TTablesTable table;
        table.Class = cls.Class;
        table.Subjects = cls.Subjects;
        table.ScatteredSubjects = cls.ScatteredSubjects;
        // The untyped bucket keeps its own name. Other classes are named from their IRI, with
        // "class" as the fallback, and are made unique across all tables.
        table.Name = Unique(cls.Class == kProfileUntyped ? std::string(kProfileUntyped)
                                                         : NameOfIri(cls.Class, "class"),
                            tableNames);
        // The key column has no predicate and no language. It is single-valued text, and CreateSql
        // makes it the primary key.
        table.Columns.push_back({"subject", "", "", "text", false, "", TValueKind::Text});
        // The leading nullptr matches column 0, so from[c] always lines up with Columns[c].
        std::vector<const TPredicateProfile*> from{nullptr};
        // Each predicate has a stem unique among the stems (title, title_2 for two predicates
        // named title); its columns are the stem and stem_<language>, unique in the table.
        std::unordered_set<std::string> stems{"subject"}, names{"subject"};
        for (const TPredicateProfile& p : cls.Predicates) {
            // rdf:type names the table; a blank node or literal as a type still needs a column
            if (p.Predicate == kRdfType && p.BlankObjects == 0 && p.LiteralObjects == 0) continue;
            const std::string stem = Unique(NameOfIri(p.Predicate, "column"), stems);
            // Untagged values get the stem column. A predicate that has only tagged values gets no
            // stem column, but its stem is still reserved.
            if (p.MaxUntaggedPerSubject > 0) {
                // An rdf:type column, or one whose kind the profile left as None, falls back to
                // text.
                const TValueKind kind = p.Predicate == kRdfType || p.UntaggedKind == TValueKind::None
                                            ? TValueKind::Text
                                            : p.UntaggedKind;
                table.Columns.push_back({Unique(stem, names), p.Predicate, "", KindSqlType(kind),
                                         p.MaxUntaggedPerSubject > 1, "", kind});
                from.push_back(&p);
            }
            for (const auto& [language, most] : p.MaxPerLanguage) {
                // Language columns are always text, and become arrays when some subject has more
                // than one value in that language. For example, stem "label" with language "en"
                // gives "label_en".
                table.Columns.push_back({Unique(stem + "_" + Clean(language), names), p.Predicate, language,
                                         "text", most > 1, "", TValueKind::Text});
                // nullptr means language columns are never considered for references.
                from.push_back(nullptr);
            }
        }
        plan.Tables.push_back(std::move(table));
        sources.push_back(std::move(from));
    }
    // Each chosen class that got no table is listed once in NotFound, however often it was given.
    for (const std::string& chosen : options.Classes)
        if (plan.FindByClass(chosen) < 0 &&
            std::find(plan.LeftOut.begin(), plan.LeftOut.end(), chosen) == plan.LeftOut.end() &&
            std::find(plan.NotFound.begin(), plan.NotFound.end(), chosen) == plan.NotFound.end())
            plan.NotFound.push_back(chosen);
    if (!options.ForeignKeys) return plan;
    // A reference when every IRI or blank-node object of a single-valued column is a subject of
    // one planned table, and of no other planned table.
    for (std::size_t t = 0; t < plan.Tables.size(); ++t)
        for (std::size_t c = 1; c < plan.Tables[t].Columns.size(); ++c) {
            const TPredicateProfile* p = sources[t][c];
            TTablesColumn& col = plan.Tables[t].Columns[c];
            // Only single-valued, untagged, non-type columns can reference another table.
            if (!p || col.Array || p->Predicate == kRdfType) continue;
            std::int64_t tagged = 0;
            for (const auto& [language, n] : p->Languages)
                tagged += n;
            const std::int64_t nodes = p->IriObjects + p->BlankObjects;
            // Tagged literals live in the language columns. So when every literal is tagged, the
            // untagged column holds only IRIs and blank nodes. For example, 5 IRI objects plus 2
            // "@en" literals qualify, but one untagged literal does not.
            if (nodes == 0 || p->LiteralObjects != tagged) continue;
            int target = -1, planned = 0;
            // Only classes that have a planned table count. Exactly one may be planned, and it
            // must cover every node object. Example: ObjectClasses {Person: 10, Agent: 10} with
            // nodes = 10 gives a reference to Person only if Agent has no table.
            for (const auto& [cls, n] : p->ObjectClasses) {
                const int k = plan.FindByClass(cls);
                if (k < 0) continue;
                ++planned;
                if (n == nodes) target = k;
            }
            if (planned == 1 && target >= 0)
                col.References = plan.Tables[static_cast<std::size_t>(target)].Name;
        }
    return plan;
}

std::vector<std::string> TTablesPlan::CreateSql(const std::string& schema, std::size_t table) const {
    // at() throws std::out_of_range for an index past Tables.
    const TTablesTable& t = Tables.at(table);
    const std::string name = Qualified(schema, t.Name);
    std::string create = "CREATE TABLE " + name + " (";
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        const TTablesColumn& col = t.Columns[c];
        create += c ? ",\n  " : "\n  ";
        create += PgQuoteIdent(col.Name) + " " + col.SqlType + (col.Array ? "[]" : "");
        // Columns[0] is always the subject key built in FromProfile.
        if (c == 0) create += " PRIMARY KEY";
    }
    create += "\n)";
    std::vector<std::string> out{create};
    out.push_back("COMMENT ON TABLE " + name + " IS " + PgQuoteLiteral(t.Class));
    // The key's empty Predicate leaves it without a column comment.
    for (const TTablesColumn& col : t.Columns)
        if (!col.Predicate.empty())
            out.push_back("COMMENT ON COLUMN " + name + "." + PgQuoteIdent(col.Name) + " IS " +
                          PgQuoteLiteral(col.Predicate));
    return out;
}

std::vector<std::string> TTablesPlan::ForeignKeySql(const std::string& schema) const {
    std::vector<std::string> out;
    // FromProfile never sets References on an array column, so the Array check here is a second
    // guard.
    for (const TTablesTable& t : Tables)
        for (const TTablesColumn& col : t.Columns)
            if (!col.References.empty() && !col.Array)
                out.push_back("ALTER TABLE " + Qualified(schema, t.Name) + " ADD FOREIGN KEY (" +
                              PgQuoteIdent(col.Name) + ") REFERENCES " + Qualified(schema, col.References) +
                              " (" + PgQuoteIdent("subject") + ")");
    return out;
}

namespace {
// Escapes a value in COPY text form, so a tab or newline inside a name or IRI cannot break the TSV
// layout.
void AppendField(std::string& out, std::string_view v) {
    for (char c : v) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
}
} // namespace

std::string TTablesPlan::ToTsv() const {
    std::string out = "table\tsubjects\tcolumn\ttype\tlanguage\tiri\treferences\n";
    for (const TTablesTable& t : Tables) {
        AppendField(out, t.Name);
        // A table line leaves column, type and language empty and puts the class IRI in the iri
        // field.
        out += "\t" + std::to_string(t.Subjects) + "\t\t\t\t";
        AppendField(out, t.Class);
        out += "\t\n";
        for (const TTablesColumn& c : t.Columns) {
            AppendField(out, t.Name);
            // Column lines leave the subjects field empty.
            out += "\t\t";
            AppendField(out, c.Name);
            out += "\t" + c.SqlType + (c.Array ? "[]" : "") + "\t";
            AppendField(out, c.Language);
            out += "\t";
            AppendField(out, c.Predicate);
            out += "\t";
            AppendField(out, c.References);
            out += "\n";
        }
    }
    return out;
}

int TTablesPlan::FindByName(const std::string& name) const {
    // Linear scan that returns the first match. Names are unique, so there is at most one.
    for (std::size_t i = 0; i < Tables.size(); ++i)
        if (Tables[i].Name == name) return static_cast<int>(i);
    return -1;
}

int TTablesPlan::FindByClass(const std::string& classIri) const {
    // Linear scan. FromProfile also calls it while building the plan, so it only sees the tables
    // added so far.
    for (std::size_t i = 0; i < Tables.size(); ++i)
        if (Tables[i].Class == classIri) return static_cast<int>(i);
    return -1;
}

} // namespace quandrel
