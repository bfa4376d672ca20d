// The Tables mode: a graph as one table per class. The plan made from a profile (names, types,
// arrays, language columns, references, the SQL that creates it) and the rows of the load pass
// (array literals and COPY escapes, merged rows, rejected values), the same in every syntax; and
// `quandrel-rdf FILE datamode=Tables` as a user runs it.
#include "ProcessTestSupport.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/table/TablesPlan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quandrel;

namespace {

// The directory of the fixture files, against which every file name in these tests is resolved.
const std::string kData = std::string(QUANDREL_TEST_DATA) + "/profile/";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";
// rdf:type as an N-Triples IRI, used to give subjects their classes.
const std::string kType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

// Parses N-Triples text line by line into sink, numbering lines from 1; the result of ParseLine is
// not checked here.
void Feed(TRdfSink& sink, const std::string& nt) {
    TNTriplesReader reader(sink, false, "t.nt");
    std::istringstream in(nt);
    std::string line;
    for (std::int64_t n = 1; std::getline(in, line); ++n)
        reader.ParseLine(line, n);
}

// Profiles N-Triples text with any diagnostic failing the test; Finish is called before the
// profile is returned, ready for TTablesPlan::FromProfile.
std::unique_ptr<TSourceProfile> ProfileOf(const std::string& nt) {
    auto p = std::make_unique<TSourceProfile>();
    p->OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
    Feed(*p, nt);
    p->Finish();
    return p;
}

// One line per table (name, class, subjects) and one per column (name, type, [] for an array,
// @language, -> referenced table).
std::string Describe(const TTablesPlan& plan) {
    std::string out;
    for (const TTablesTable& t : plan.Tables) {
        out += t.Name + " <" + t.Class + "> " + std::to_string(t.Subjects) + "\n";
        for (const TTablesColumn& c : t.Columns) {
            // An array column is marked by [] after its type, e.g. "  keyword_de text[] @de".
            out += "  " + c.Name + " " + c.SqlType + (c.Array ? "[]" : "");
            if (!c.Language.empty()) out += " @" + c.Language;
            if (!c.References.empty()) out += " -> " + c.References;
            out += "\n";
        }
    }
    return out;
}

// The plan, the rows per table name as tab-joined cells with \N for null and " (merged)" after a
// merged row, and the refused values with their count.
struct TTables {
    TTablesPlan Plan;
    std::map<std::string, std::vector<std::string>> Rows;
    std::vector<std::string> Rejected;
    std::int64_t RejectedCount = 0;
};

// Profile, plan and rows of N-Triples text; rowsNt, when given, is what the load pass reads.
TTables TablesOf(const std::string& nt, TTablesOptions options = {}, const std::string& rowsNt = "") {
    TTables r;
    r.Plan = TTablesPlan::FromProfile(*ProfileOf(nt), options);
    TTablesRows rows(r.Plan);
    // The file name starts each refusal's message, as in "t.nt:3:1: ...".
    rows.FileName = "t.nt";
    rows.OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
    rows.OnRow = [&](std::size_t t, const TTablesRows::TRow& row, bool merged) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c)
            line += (c ? "\t" : "") + (row[c] ? *row[c] : std::string("\\N"));
        r.Rows[r.Plan.Tables[t].Name].push_back(line + (merged ? " (merged)" : ""));
    };
    rows.OnRejected = [&](const TRdfDiagnostic& d) { r.Rejected.push_back(d.ToString()); };
    // rowsNt lets the load pass read statements the profile never saw, which is how values that do
    // not fit the plan are produced.
    Feed(rows, rowsNt.empty() ? nt : rowsNt);
    rows.Finish();
    r.RejectedCount = rows.RejectedCount;
    return r;
}

// Rows with blank-node labels renamed _:b1, _:b2 ... in the order they first appear once the rows
// of each table are sorted with the labels hidden: the same for any labelling of the same graph.
std::string Canonical(const TTablesPlan& plan, std::map<std::string, std::vector<std::string>> rows) {
    // A label is "_:" and then name characters, the last of them not a dot.
    static const std::regex blank("_:[A-Za-z0-9_.-]*[A-Za-z0-9_-]");
    // names is shared by all tables, so a label gets the same new name wherever it appears: the
    // publisher of ds1 and its organization row both become _:b1.
    std::map<std::string, std::string> names;
    std::string out;
    for (const TTablesTable& t : plan.Tables) {
        // rows is a copy, so sorting leaves the caller's map alone; a table without rows still
        // gets its header line.
        auto& list = rows[t.Name];
        // Sorting the lines with every label masked as "_:?" makes the order independent of the
        // labels, and the full line only breaks ties.
        std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            const std::string ma = std::regex_replace(a, blank, "_:?"),
                              mb = std::regex_replace(b, blank, "_:?");
            return ma != mb ? ma < mb : a < b;
        });
        out += "[" + t.Name + "]\n";
        for (const std::string& line : list) {
            std::string renamed;
            auto begin = std::sregex_iterator(line.begin(), line.end(), blank);
            std::size_t at = 0;
            // Copies the text between matches and replaces each label; a label not seen before
            // gets names.size() after its insertion. In kDcatRows, ds1's publisher is numbered
            // first as _:b1, and among the organization rows "City of Exampleton" sorts before
            // "Environment office", so its label becomes _:b2.
            for (auto it = begin; it != std::sregex_iterator(); ++it) {
                renamed += line.substr(at, static_cast<std::size_t>(it->position()) - at);
                auto [n, added] = names.emplace(it->str(), "");
                if (added) n->second = "_:b" + std::to_string(names.size());
                renamed += n->second;
                at = static_cast<std::size_t>(it->position() + it->length());
            }
            out += renamed + line.substr(at) + "\n";
        }
    }
    return out;
}

// The plan expected for the DCAT fixture in every syntax, in Describe's format. contact1 is both a
// vcard Kind and a vcard Organization, so it is in kind and in organization_2, the latter suffixed
// because organization is taken.
const char* const kDcatPlan = "dataset <http://www.w3.org/ns/dcat#Dataset> 3\n"
                              "  subject text\n"
                              "  title text\n"
                              "  title_de text @de\n"
                              "  title_en text @en\n"
                              "  issued date\n"
                              "  contactpoint text\n"
                              "  distribution text[]\n"
                              "  keyword_de text[] @de\n"
                              "  keyword_en text[] @en\n"
                              "  publisher text -> organization\n"
                              "  landingpage text\n"
                              "distribution <http://www.w3.org/ns/dcat#Distribution> 3\n"
                              "  subject text\n"
                              "  downloadurl text\n"
                              "  format text\n"
                              "  bytesize integer\n"
                              "organization <http://xmlns.com/foaf/0.1/Organization> 2\n"
                              "  subject text\n"
                              "  name text\n"
                              "kind <http://www.w3.org/2006/vcard/ns#Kind> 1\n"
                              "  subject text\n"
                              "  fn text\n"
                              "  hasemail text\n"
                              "organization_2 <http://www.w3.org/2006/vcard/ns#Organization> 1\n"
                              "  subject text\n"
                              "  fn text\n"
                              "  hasemail text\n"
                              "catalog <http://www.w3.org/ns/dcat#Catalog> 1\n"
                              "  subject text\n"
                              "  publisher text -> organization\n"
                              "  title_en text @en\n"
                              "  dataset text[]\n"
                              "untyped <untyped> 1\n"
                              "  subject text\n"
                              "  description text\n"
                              "  references text[]\n";

// The rows expected for the DCAT fixture in Canonical's form: cells tab-separated, \N for null,
// and arrays as array literals with quoted elements.
const char* const kDcatRows =
    "[dataset]\n"
    "http://example.org/ds1\t\\N\tLuftqualität\tAir quality\t2024-01-15\thttp://example.org/contact1\t"
    "{\"http://example.org/dist1\",\"http://example.org/"
    "dist2\"}\t{\"Luft\"}\t{\"air\",\"pollution\"}\t_:b1\t\\N\n"
    "http://example.org/ds2\t\\N\t\\N\tTraffic counts\t2023-06-01\thttp://example.org/contact1\t"
    "{\"http://example.org/dist3\"}\t{\"Verkehr\",\"Zählung, Rad\"}\t{\"traffic\"}\t\\N\t\\N\n"
    "http://example.org/ds3\tTrees\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\thttp://example.org/trees.html\n"
    "[distribution]\n"
    "http://example.org/dist1\thttp://example.org/air.csv\tCSV\t52311\n"
    "http://example.org/dist2\thttp://example.org/air.json\tJSON\t\\N\n"
    "http://example.org/dist3\thttp://example.org/traffic.csv\t\\N\t1024\n"
    "[organization]\n"
    "_:b2\tCity of Exampleton\n"
    "_:b1\tEnvironment office\n"
    "[kind]\n"
    "http://example.org/contact1\tOpen data team\tmailto:data@example.org\n"
    "[organization_2]\n"
    "http://example.org/contact1\tOpen data team\tmailto:data@example.org\n"
    "[catalog]\n"
    "http://example.org/catalog\t_:b2\tOpen data of Exampleton\t"
    "{\"http://example.org/ds1\",\"http://example.org/ds2\",\"http://example.org/ds3\"}\n"
    "[untyped]\n"
    "http://example.org/note\tA subject without a "
    "class\t{\"http://example.org/ds1\",\"http://example.org/contact1\"}\n";

} // namespace

TEST(Tables, DcatFixtureGivesTheSameSchemaAndRowsInEverySyntax) {
    // Each syntax labels blank nodes its own way, so the rows are compared in canonical form.
    for (const char* name : {"dcat.nt", "dcat.ttl", "dcat.rdf", "dcat.jsonld"}) {
        SCOPED_TRACE(name);
        TSourceProfile profile;
        profile.OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
        profile.ReadFile(kData + name);
        TTablesOptions options;
        options.ForeignKeys = true;
        const TTablesPlan plan = TTablesPlan::FromProfile(profile, options);
        EXPECT_EQ(Describe(plan), kDcatPlan);
        EXPECT_TRUE(plan.LeftOut.empty());

        TTablesRows rows(plan);
        rows.OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
        std::map<std::string, std::vector<std::string>> got;
        rows.OnRow = [&](std::size_t t, const TTablesRows::TRow& row, bool merged) {
            EXPECT_FALSE(merged);
            // Every row has one cell per planned column.
            ASSERT_EQ(row.size(), plan.Tables[t].Columns.size());
            std::string line;
            for (std::size_t c = 0; c < row.size(); ++c)
                line += (c ? "\t" : "") + (row[c] ? *row[c] : std::string("\\N"));
            got[plan.Tables[t].Name].push_back(line);
        };
        rows.ReadFile(kData + name);
        // RowsPerTable follows the plan's table order: dataset 3, distribution 3, organization 2,
        // and kind, organization_2, catalog and untyped 1 each.
        EXPECT_EQ(rows.StatementCount, 49);
        EXPECT_EQ(rows.RejectedCount, 0);
        EXPECT_EQ(rows.LeftOutRows, 0);
        EXPECT_EQ(rows.RowsPerTable, (std::vector<std::int64_t>{3, 3, 2, 1, 1, 1, 1}));
        EXPECT_EQ(Canonical(plan, got), kDcatRows);
    }
}

TEST(Tables, ChosenClassesAndTheirSqlWithQuotedNamesAndIris) {
    TSourceProfile profile;
    profile.ReadFile(kData + "dcat.ttl");
    TTablesOptions options;
    // The third class has no subject in the file, so it ends in NotFound rather than in a table.
    options.Classes = {"http://www.w3.org/ns/dcat#Catalog", "http://www.w3.org/ns/dcat#Dataset",
                       "http://www.w3.org/ns/dcat#Catalogue"};
    options.ForeignKeys = true;
    const TTablesPlan plan = TTablesPlan::FromProfile(profile, options);
    ASSERT_EQ(plan.Tables.size(), 2u);
    EXPECT_EQ(plan.NotFound, (std::vector<std::string>{"http://www.w3.org/ns/dcat#Catalogue"}));
    // LeftOut lists the classes that are present but not chosen, untyped among them.
    EXPECT_EQ(plan.LeftOut,
              (std::vector<std::string>{"http://www.w3.org/ns/dcat#Distribution",
                                        "http://xmlns.com/foaf/0.1/Organization",
                                        "http://www.w3.org/2006/vcard/ns#Kind",
                                        "http://www.w3.org/2006/vcard/ns#Organization", "untyped"}));
    // the publishers' table is not planned: no reference to it; the catalogue's datasets are an array
    EXPECT_EQ(plan.ForeignKeySql("s").size(), 0u);
    // Table 1 is catalog. subject is the primary key, and every other column gets a comment with
    // its predicate IRI.
    EXPECT_EQ(
        plan.CreateSql("my schema", 1),
        (std::vector<std::string>{
            "CREATE TABLE \"my schema\".\"catalog\" (\n  \"subject\" text PRIMARY KEY,\n  \"publisher\" "
            "text,\n"
            "  \"title_en\" text,\n  \"dataset\" text[]\n)",
            "COMMENT ON TABLE \"my schema\".\"catalog\" IS 'http://www.w3.org/ns/dcat#Catalog'",
            "COMMENT ON COLUMN \"my schema\".\"catalog\".\"publisher\" IS "
            "'http://purl.org/dc/terms/publisher'",
            "COMMENT ON COLUMN \"my schema\".\"catalog\".\"title_en\" IS 'http://purl.org/dc/terms/title'",
            "COMMENT ON COLUMN \"my schema\".\"catalog\".\"dataset\" IS "
            "'http://www.w3.org/ns/dcat#dataset'"}));
    // the rows of the classes left out are counted, not written
    TTablesRows rows(plan);
    rows.ReadFile(kData + "dcat.ttl");
    EXPECT_EQ(rows.RowsPerTable, (std::vector<std::int64_t>{3, 1}));
    // The 8 rows left out are 3 distributions, 2 organizations, 1 kind, 1 vcard organization and 1
    // untyped subject.
    EXPECT_EQ(rows.LeftOutRows, 8);

    // an IRI with a quote and a backslash is a literal the server reads back as it is, and names
    // that are not plain identifiers are cleaned and quoted
    const TTables odd = TablesOf("<http://x/s> " + kType +
                                 " <http://x/it's\\u005Cmine#Big-Thing> .\n"
                                 "<http://x/s> <http://x/Has.Part> <http://x/o> .\n"
                                 "<http://x/s> <http://x/2nd> \"v\" .\n");
    ASSERT_EQ(odd.Plan.Tables.size(), 1u);
    // With an empty schema the names are unqualified. "Big-Thing" becomes big_thing, "Has.Part"
    // becomes has_part, and "2nd" gets a leading underscore because it starts with a digit.
    EXPECT_EQ(odd.Plan.CreateSql("", 0),
              (std::vector<std::string>{
                  "CREATE TABLE \"big_thing\" (\n  \"subject\" text PRIMARY KEY,\n  \"_2nd\" text,\n"
                  "  \"has_part\" text\n)",
                  "COMMENT ON TABLE \"big_thing\" IS E'http://x/it''s\\\\mine#Big-Thing'",
                  "COMMENT ON COLUMN \"big_thing\".\"_2nd\" IS 'http://x/2nd'",
                  "COMMENT ON COLUMN \"big_thing\".\"has_part\" IS 'http://x/Has.Part'"}));
}

TEST(Tables, NamesStayApartAndAreUnique) {
    // dc:title and dcterms:title share the local name title, dcterms:subject clashes with the
    // subject key column, and label's two language tags give names that clash with the predicate
    // label_en_gb.
    const TTables t = TablesOf("<http://x/a> " + kType +
                               " <http://x/ns#Doc> .\n"
                               "<http://x/a> <http://purl.org/dc/elements/1.1/title> \"old\" .\n"
                               "<http://x/a> <http://purl.org/dc/terms/title> \"new\" .\n"
                               "<http://x/a> <http://purl.org/dc/terms/title> \"neu\"@de .\n"
                               "<http://x/a> <http://x/label_en_gb> \"clash\" .\n"
                               "<http://x/a> <http://purl.org/dc/terms/subject> <http://x/topic> .\n"
                               "<http://x/a> <http://x/label> \"colour\"@en-GB .\n"
                               "<http://x/a> <http://x/label> \"color\"@en-US .\n"
                               "<http://x/b> " +
                               kType +
                               " <http://y/Doc> .\n"
                               "<http://x/c> " +
                               kType + " <http://z/doc/> .\n");
    // The first title keeps the plain name and the second gets _2, its German value going to
    // title_2_de. dcterms:subject becomes subject_2, and language tags are lowercased into the
    // names, so the plain label_en_gb predicate becomes label_en_gb_2. The classes Doc, Doc and
    // doc/ give doc, doc_2 and doc_3.
    EXPECT_EQ(Describe(t.Plan), "doc <http://x/ns#Doc> 1\n"
                                "  subject text\n"
                                "  title text\n"
                                "  subject_2 text\n"
                                "  title_2 text\n"
                                "  title_2_de text @de\n"
                                "  label_en_gb text @en-gb\n"
                                "  label_en_us text @en-us\n"
                                "  label_en_gb_2 text\n"
                                "doc_2 <http://y/Doc> 1\n"
                                "  subject text\n"
                                "doc_3 <http://z/doc/> 1\n"
                                "  subject text\n");
    // dc:title and dcterms:title each keep their own value
    EXPECT_EQ(t.Rows.at("doc"),
              (std::vector<std::string>{"http://x/a\told\thttp://x/topic\tnew\tneu\tcolour\t"
                                        "color\tclash"}));
}

TEST(Tables, ColumnTypesFromDatatypesAndLexicalForms) {
    // the values of one predicate, one subject each; the column type they give
    const struct {
        std::vector<std::string> Values;
        std::string Type;
    } cases[] = {
        {{"\"1\"^^<" + kXsd + "integer>", "\"-2147483648\"^^<" + kXsd + "int>"}, "integer"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"2147483648\"^^<" + kXsd + "long>"}, "bigint"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"99999999999999999999\"^^<" + kXsd + "integer>"}, "numeric"},
        {{"\"-9223372036854775808\"^^<" + kXsd + "integer>",
          "\"+0000000000000000000000042\"^^<" + kXsd + "byte>"},
         "bigint"},
        {{"\"9223372036854775808\"^^<" + kXsd + "unsignedLong>"}, "numeric"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"2.50\"^^<" + kXsd + "decimal>"}, "numeric"},
        // a lexical form that is not an integer keeps the whole column text: "12x" is not cut to 12
        {{"\"1\"^^<" + kXsd + "integer>", "\"12x\"^^<" + kXsd + "integer>"}, "text"},
        {{"\"1\"^^<" + kXsd + "integer>", "\" 2\"^^<" + kXsd + "integer>"}, "text"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"1\""}, "text"},
        {{"\"1.5E3\"^^<" + kXsd + "double>", "\"INF\"^^<" + kXsd + "double>", "\"NaN\"^^<" + kXsd + "float>"},
         "double precision"},
        {{"\"1e999\"^^<" + kXsd + "double>"}, "text"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"1.5\"^^<" + kXsd + "double>"}, "text"},
        {{"\"true\"^^<" + kXsd + "boolean>", "\"0\"^^<" + kXsd + "boolean>"}, "boolean"},
        {{"\"true\"^^<" + kXsd + "boolean>", "\"yes\"^^<" + kXsd + "boolean>"}, "text"},
        {{"\"2024-02-29\"^^<" + kXsd + "date>"}, "date"},
        {{"\"2023-02-29\"^^<" + kXsd + "date>"}, "text"},
        {{"\"2024-01-15Z\"^^<" + kXsd + "date>"}, "text"},
        {{"\"-0044-03-15\"^^<" + kXsd + "date>"}, "text"},
        {{"\"2024-01-15T10:20:30.123456\"^^<" + kXsd + "dateTime>"}, "timestamp"},
        {{"\"2024-01-15T10:20:30.1234567\"^^<" + kXsd + "dateTime>"}, "text"},
        {{"\"2024-01-15T10:20:30Z\"^^<" + kXsd + "dateTime>",
          "\"2024-01-15T10:20:30-05:00\"^^<" + kXsd + "dateTime>"},
         "timestamp with time zone"},
        {{"\"2024-01-15T10:20:30Z\"^^<" + kXsd + "dateTime>",
          "\"2024-01-15T10:20:30\"^^<" + kXsd + "dateTime>"},
         "text"},
        {{"\"2024-01-15\"^^<" + kXsd + "date>", "\"2024-01-15T10:20:30\"^^<" + kXsd + "dateTime>"}, "text"},
        {{"\"24:00:00\"^^<" + kXsd + "time>"}, "text"},
        {{"\"23:59:59.5\"^^<" + kXsd + "time>"}, "time"},
        {{"\"1\"^^<http://x/custom>"}, "text"},
        {{"\"1\"^^<" + kXsd + "integer>", "<http://x/iri>"}, "text"},
        {{"\"1\"^^<" + kXsd + "integer>", "\"one\"@en"}, "integer"}, // the tagged value has its own column
    };
    // Each value goes on its own subject s0, s1, ... with one predicate, so the column stays
    // single-valued and is column 1 of the untyped table, right after subject.
    for (const auto& c : cases) {
        std::string nt;
        for (std::size_t i = 0; i < c.Values.size(); ++i)
            nt += "<http://x/s" + std::to_string(i) + "> <http://x/p> " + c.Values[i] + " .\n";
        SCOPED_TRACE(nt);
        const TTables t = TablesOf(nt);
        ASSERT_EQ(t.Plan.Tables.size(), 1u);
        ASSERT_GE(t.Plan.Tables[0].Columns.size(), 2u);
        EXPECT_EQ(t.Plan.Tables[0].Columns[1].SqlType, c.Type);
        EXPECT_FALSE(t.Plan.Tables[0].Columns[1].Array);
        // every value is in a row, as written
        EXPECT_EQ(t.RejectedCount, 0);
        // The rows come in subject order, one per value.
        const auto& rows = t.Rows.at("untyped");
        ASSERT_EQ(rows.size(), c.Values.size());
        for (std::size_t i = 0; i < c.Values.size(); ++i) {
            std::string v = c.Values[i];
            // Cuts out the lexical form: between the angle brackets for an IRI, or between the
            // first and the last quote for a literal. Finding it after a tab shows the cell keeps
            // the form as written, e.g. +0000000000000000000000042 and not 42.
            v = v[0] == '<' ? v.substr(1, v.find('>') - 1) : v.substr(1, v.rfind('"') - 1);
            EXPECT_NE(rows[i].find("\t" + v), std::string::npos) << rows[i];
        }
    }
}

TEST(Tables, ArrayAndTextCellsAreEscapedForCopy) {
    // a comma, quotes, a backslash, a tab, a newline and braces inside array elements and in a scalar
    const TTables t =
        TablesOf("<http://x/s> <http://x/kw> \"a, b\" .\n"
                 "<http://x/s> <http://x/kw> \"say \\\"hi\\\"\" .\n"
                 "<http://x/s> <http://x/kw> \"back\\\\slash\" .\n"
                 "<http://x/s> <http://x/kw> \"tab\\there\\nnext{}\" .\n"
                 "<http://x/s> <http://x/kw> \"\" .\n"
                 "<http://x/s> <http://x/one> \"c:\\\\dir\\ttab\\r\\nline \\\"q\\\" {x}\" .\n"
                 "<http://x/s> <http://x/n> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                 "<http://x/s> <http://x/n> \"-20\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                 "_:b0 <http://x/kw> _:b1 .\n");
    // Five kw objects make an array and two integer values make n integer[]; the blank subject
    // _:b0 is the second row, and its blank object is written as text.
    EXPECT_EQ(Describe(t.Plan), "untyped <untyped> 2\n"
                                "  subject text\n"
                                "  kw text[]\n"
                                "  n integer[]\n"
                                "  one text\n");
    // Escaping comes in two layers: inside an element a quote or backslash gets a backslash, then
    // COPY doubles every backslash, so say "hi" becomes say \\"hi\\" and back\slash gets four
    // backslashes. Tabs and newlines become COPY's \t and \n, and the empty string stays "", not
    // null. In the scalar cell, quotes and braces stay plain.
    EXPECT_EQ(t.Rows.at("untyped"),
              (std::vector<std::string>{"http://x/s\t{\"a, b\",\"say \\\\\"hi\\\\\"\",\"back\\\\\\\\slash\","
                                        "\"tab\\there\\nnext{}\",\"\"}\t{\"1\",\"-20\"}\t"
                                        "c:\\\\dir\\ttab\\r\\nline \"q\" {x}",
                                        "_:b0\t{\"_:b1\"}\t\\N\t\\N"}));
}

TEST(Tables, SeveralClassesScatteredSubjectsAndRejectedValues) {
    std::string others;
    // Statements of OpenSubjects other subjects come between the first and the later statements of
    // <a>; after them <a>'s values arrive as merged rows, and <o0>'s later value does too.
    for (int i = 0; i < TSourceProfile::OpenSubjects; ++i)
        others += "<http://x/o" + std::to_string(i) + "> <http://x/q> \"v\" .\n";
    const std::string nt = "<http://x/a> " + kType + " <http://x/C> .\n<http://x/a> " + kType +
                           " <http://x/K> .\n"
                           "<http://x/a> <http://x/p> \"1\" .\n"
                           "<http://x/a> <http://x/p> \"2\" .\n"
                           "<http://x/a> <http://x/one> \"first\" .\n" +
                           others +
                           "<http://x/a> <http://x/p> \"3\" .\n"
                           "<http://x/a> <http://x/one> \"later\" .\n"
                           // <o0> comes back, untyped still; <o1> comes back with a class
                           "<http://x/o0> <http://x/q> \"again\" .\n"
                           "<http://x/o1> " +
                           kType + " <http://x/C> .\n";
    const TTables t = TablesOf(nt);
    // <a>, and <o1>, which came back with the class (a new class set while the old one is read)
    const TTablesTable& c = t.Plan.Tables[static_cast<std::size_t>(t.Plan.FindByClass("http://x/C"))];
    EXPECT_EQ(c.Subjects, 2);
    EXPECT_EQ(c.ScatteredSubjects, 2);
    // in both class tables, the later statements as a merged row holding only their values
    for (const char* table : {"c", "k"}) {
        ASSERT_GE(t.Rows.at(table).size(), 2u);
        EXPECT_EQ(std::vector<std::string>(t.Rows.at(table).begin(), t.Rows.at(table).begin() + 2),
                  (std::vector<std::string>{"http://x/a\tfirst\t{\"1\",\"2\"}",
                                            "http://x/a\tlater\t{\"3\"} (merged)"}))
            << table;
    }
    // One row for each other subject, plus the merged row with <o0>'s later value.
    EXPECT_EQ(t.Rows.at("untyped").size(), static_cast<std::size_t>(TSourceProfile::OpenSubjects) + 1);
    EXPECT_EQ(t.Rows.at("untyped").back(), "http://x/o0\tagain (merged)");
    // a class that comes later: a first row in its table, without the earlier values (they are in
    // the untyped row)
    EXPECT_EQ(t.Rows.at("c").size(), 3u);
    // The columns of c are subject, one and p, so <o1> has nulls in one and p.
    EXPECT_EQ(t.Rows.at("c").back(), "http://x/o1\t\\N\t\\N");
    EXPECT_EQ(t.Rows.at("k").size(), 2u);
    EXPECT_EQ(t.RejectedCount, 0);

    // the load pass reads other values than the profile saw: each one that does not fit is named
    // with its place, the row keeps the others
    const TTables r =
        TablesOf("<http://x/a> <http://x/n> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                 "<http://x/a> <http://x/s> \"x\" .\n",
                 {},
                 "<http://x/a> <http://x/n> \"1x\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                 "<http://x/a> <http://x/s> \"x\" .\n"
                 "<http://x/a> <http://x/s> \"y\" .\n"
                 "<http://x/a> <http://x/new> \"z\" .\n"
                 "<http://x/a> <http://x/s> \"y\"@en .\n"
                 "<http://x/b> <http://x/s> \"nul\\u0000\" .\n");
    // The profile planned n as integer and s as a single text column. The load pass then meets
    // "1x", a second s, a new predicate, a language-tagged s and a NUL, five refusals in all.
    EXPECT_EQ(r.RejectedCount, 5);
    ASSERT_EQ(r.Rejected.size(), 5u);
    EXPECT_EQ(r.Rejected[0], "t.nt:1:1: not a valid integer for column n of table untyped: \"1x\" of "
                             "<http://x/n> of http://x/a");
    EXPECT_EQ(r.Rejected[1],
              "t.nt:3:1: a second value for the single-valued column s of table untyped: \"y\" of "
              "<http://x/s> of http://x/a");
    EXPECT_EQ(r.Rejected[2],
              "t.nt:4:1: no column of table untyped for \"z\" of <http://x/new> of http://x/a");
    EXPECT_EQ(r.Rejected[3],
              "t.nt:5:1: no column of table untyped for \"y\" of <http://x/s> @en of http://x/a");
    EXPECT_NE(r.Rejected[4].find("t.nt:6:1: a NUL character"), std::string::npos) << r.Rejected[4];
    // The rows keep what fitted: <a> has a null n and x as s, and <b>, whose only value was
    // refused, still gets a row of nulls.
    EXPECT_EQ(r.Rows.at("untyped"), (std::vector<std::string>{"http://x/a\t\\N\tx", "http://x/b\t\\N\t\\N"}));
}

TEST(Tables, ReferencesOnlyWhereEveryObjectIsInOnePlannedTable) {
    // B holds b, b2 and c, c is also in C, and _:n has no class.
    const std::string nt = "<http://x/a> " + kType + " <http://x/A> .\n<http://x/b> " + kType +
                           " <http://x/B> .\n<http://x/b2> " + kType + " <http://x/B> .\n<http://x/c> " +
                           kType + " <http://x/B> .\n<http://x/c> " + kType +
                           " <http://x/C> .\n"
                           "<http://x/a> <http://x/toB> <http://x/b> .\n"
                           "<http://x/a> <http://x/toBlank> _:n .\n"
                           "_:n <http://x/q> \"v\" .\n"
                           "<http://x/a> <http://x/toBC> <http://x/c> .\n"
                           "<http://x/a> <http://x/toOut> <http://x/nowhere> .\n"
                           "<http://x/a> <http://x/mixed> <http://x/b> .\n"
                           "<http://x/b> <http://x/mixed> \"lit\" .\n"
                           "<http://x/b> <http://x/many> <http://x/b> .\n"
                           "<http://x/b> <http://x/many> <http://x/b2> .\n";
    TTablesOptions fk;
    fk.ForeignKeys = true;
    const TTables t = TablesOf(nt, fk);
    // tob refers to b, since all its objects are in B, and toblank to untyped, where _:n is. tobc
    // gets no reference while c is in both B and C, and toout none because nowhere is no subject.
    // a.mixed refers to b although b's own mixed holds a literal. many has two objects on b, so it
    // is an array with no reference.
    EXPECT_EQ(Describe(t.Plan), "b <http://x/B> 3\n"
                                "  subject text\n"
                                "  many text[]\n"
                                "  mixed text\n"
                                "a <http://x/A> 1\n"
                                "  subject text\n"
                                "  mixed text -> b\n"
                                "  tob text -> b\n"
                                "  tobc text\n"
                                "  toblank text -> untyped\n"
                                "  toout text\n"
                                "c <http://x/C> 1\n"
                                "  subject text\n"
                                "untyped <untyped> 1\n"
                                "  subject text\n"
                                "  q text\n");
    // One ALTER TABLE per referencing column, with schema and names quoted.
    EXPECT_EQ(t.Plan.ForeignKeySql("s"),
              (std::vector<std::string>{
                  "ALTER TABLE \"s\".\"a\" ADD FOREIGN KEY (\"mixed\") REFERENCES \"s\".\"b\" (\"subject\")",
                  "ALTER TABLE \"s\".\"a\" ADD FOREIGN KEY (\"tob\") REFERENCES \"s\".\"b\" (\"subject\")",
                  "ALTER TABLE \"s\".\"a\" ADD FOREIGN KEY (\"toblank\") REFERENCES \"s\".\"untyped\" "
                  "(\"subject\")"}));
    // <c> is in B and C, but C is not planned: the reference to B holds
    TTablesOptions onlyAB = fk;
    onlyAB.Classes = {"http://x/A", "http://x/B"};
    const TTables ab = TablesOf(nt, onlyAB);
    // Table 1 here is a, whose columns after subject are mixed, tob, tobc, toblank and toout.
    EXPECT_EQ(ab.Plan.Tables[1].Columns[3].Name, "tobc");
    EXPECT_EQ(ab.Plan.Tables[1].Columns[3].References, "b");
    EXPECT_EQ(ab.Plan.Tables[1].Columns[4].Name, "toblank");
    EXPECT_EQ(ab.Plan.Tables[1].Columns[4].References, ""); // untyped is not planned
}

namespace {

using TRun = test::TProgramRun;

// Runs the built quandrel-rdf with args appended as they are, so callers quote the paths
// themselves.
TRun RunTool(const std::string& args) {
    return test::RunCapturing(test::ShellQuote(test::Bin("quandrel-rdf")) + " " + args);
}

} // namespace

TEST(Tables, CommandPrintsThePlanAndOneTablesRows) {
    // Without class= the command prints the plan as tab-separated lines under a header.
    TRun plan = RunTool("'" + kData + "dcat.ttl' datamode=Tables fk=1");
    EXPECT_EQ(plan.Status, 0) << plan.Err;
    EXPECT_EQ(plan.Out.substr(0, plan.Out.find('\n') + 1),
              "table\tsubjects\tcolumn\ttype\tlanguage\tiri\treferences\n");
    // A table's own line leaves column, type and language empty.
    EXPECT_NE(plan.Out.find("dataset\t3\t\t\t\thttp://www.w3.org/ns/dcat#Dataset\t\n"), std::string::npos)
        << plan.Out;
    EXPECT_NE(plan.Out.find("dataset\t\tkeyword_de\ttext[]\tde\thttp://www.w3.org/ns/dcat#keyword\t\n"),
              std::string::npos)
        << plan.Out;
    EXPECT_NE(
        plan.Out.find("catalog\t\tpublisher\ttext\t\thttp://purl.org/dc/terms/publisher\torganization\n"),
        std::string::npos)
        << plan.Out;
    // 30 is the sum of the column counts in kDcatPlan: 11, 4, 2, 3, 3, 4 and 3.
    EXPECT_EQ(plan.Err, "statements: 49, tables: 7, columns: 30\n");

    // class= takes either the class IRI or the table name, and both give the same rows.
    for (const std::string cls : {"http://www.w3.org/ns/dcat#Distribution", "distribution"}) {
        TRun rows = RunTool("'" + kData + "dcat.jsonld' datamode=Tables class=" + cls);
        EXPECT_EQ(rows.Status, 0) << rows.Err;
        EXPECT_EQ(rows.Out, "subject\tdownloadurl\tformat\tbytesize\n"
                            "http://example.org/dist1\thttp://example.org/air.csv\tCSV\t52311\n"
                            "http://example.org/dist2\thttp://example.org/air.json\tJSON\t\\N\n"
                            "http://example.org/dist3\thttp://example.org/traffic.csv\t\\N\t1024\n");
        EXPECT_EQ(rows.Err, "statements: 49, rows: 3, merged: 0, rejected: 0\n");
    }
    // a class as the Turtle file writes it
    TRun prefixed = RunTool("'" + kData + "dcat.ttl' datamode=Tables class=dcat:Distribution");
    EXPECT_EQ(prefixed.Status, 0) << prefixed.Err;
    EXPECT_EQ(prefixed.Out.substr(0, prefixed.Out.find('\n')), "subject\tdownloadurl\tformat\tbytesize");
    // The RDF/XML file also gives the German keywords with the comma element quoted.
    TRun keywords =
        RunTool("'" + kData + "dcat.rdf' datamode=Tables class=http://www.w3.org/ns/dcat#Dataset");
    EXPECT_NE(keywords.Out.find("\t{\"Verkehr\",\"Zählung, Rad\"}\t{\"traffic\"}\t"), std::string::npos)
        << keywords.Out;

    TRun unknown = RunTool("'" + kData + "dcat.nt' datamode=Tables class=http://x/None");
    // Both a class with no table and an option that does not go with this mode end with exit
    // status 2.
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_NE(unknown.Err.find("no table for class http://x/None"), std::string::npos) << unknown.Err;
    TRun wrong = RunTool("'" + kData + "dcat.nt' datamode=Tables limit=3");
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_NE(wrong.Err.find("limit= does not go with datamode=Tables"), std::string::npos) << wrong.Err;
}
