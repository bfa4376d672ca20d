// The catalogue on a prepared schema, the column type map and the class registrations.
#include "base/RttiUtil.h"
#include "postgres/catalog/ColumnTypeMap.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/DBHelper.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/client/PgConnection.h"
#include "postgres/PostgresClasses.h"
#include "PgTestDb.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quandrel;
using quandrel::testing::TScratchDatabase;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Linear search; the lists checked here are short catalogue answers.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// One scratch database per suite holds awkward objects: a quoted schema, a table name with
// embedded quotes, a column named by a keyword, one named by a space, a composite key and several
// indexes. Each test gets its own connection, so a search_path change in one test does not reach
// the next.
class CatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new TScratchDatabase("qt_pg_catalog");
        Db->Connect()->ExecScript(R"sql(
            create schema app;
            create table app.orders (id integer primary key, code varchar(20) not null unique,
                amount numeric(10,2) default 0, price numeric, created timestamp default now(), note text,
                "Mixed Col" char(3));
            create index orders_note_idx on app.orders (note);
            create unique index orders_pair_uq on app.orders (amount, code);
            create table app.lines (order_id int, line_no int, primary key (line_no, order_id));
            create view app.big_orders as select * from app.orders where amount > 100;
            create schema "Sales";
            create table "Sales"."Odd ""Name""" ("select" int, " " int, "Upper" text);
            insert into "Sales"."Odd ""Name""" values (1, 2, 'x');
        )sql");
    }
    // Db is a raw static pointer shared by every test in the suite, so it is freed once here and
    // reset.
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Conn = Db->Connect();
        // The dictionary holds a raw pointer to the connection. Dict is declared after Conn, so it
        // is destroyed first and never outlives the connection.
        Dict.SetConnection(Conn.get());
    }
    static TScratchDatabase* Db;
    std::unique_ptr<TPgConnection> Conn;
    TPostgresDBDictionary Dict;
};
TScratchDatabase* CatalogTest::Db = nullptr;

} // namespace

// GetTables returns lines before orders, which is not their creation order. Names come back
// unquoted, as in Odd "Name". NormalizeName quotes a name containing capitals and leaves a
// lower-case one bare.
TEST_F(CatalogTest, DatabasesSchemasTablesViews) {
    auto dbs = Dict.GetDatabases();
    EXPECT_TRUE(Contains(dbs, Db->Name));
    EXPECT_FALSE(Contains(dbs, "template0"));
    auto schemas = Dict.GetSchemas();
    for (const char* s : {"app", "Sales", "public", "pg_catalog", "information_schema"})
        EXPECT_TRUE(Contains(schemas, s)) << s;
    EXPECT_EQ(Dict.GetTables("app"), (std::vector<std::string>{"lines", "orders"}));
    EXPECT_EQ(Dict.GetViews("app"), (std::vector<std::string>{"big_orders"}));
    EXPECT_EQ(Dict.GetTables("Sales"), (std::vector<std::string>{"Odd \"Name\""}));
    EXPECT_TRUE(Dict.GetTables("no_such_schema").empty());
    EXPECT_EQ(Dict.GetDatabaseName(), Db->Name);
    EXPECT_EQ(Dict.NormalizeName("Orders"), "\"Orders\"");
    EXPECT_EQ(Dict.NormalizeName("orders"), "orders");
}

// The default schema is read from the connection's search_path, so it changes after the set
// command.
TEST_F(CatalogTest, DefaultSchemaFollowsSearchPathAndFallsBack) {
    EXPECT_EQ(Dict.GetDefaultSchema(), "public");
    Conn->Exec("set search_path to app");
    EXPECT_EQ(Dict.GetDefaultSchema(), "app");
    // Inside a failed transaction every query fails: the answer is "public".
    Conn->Exec("begin");
    // Division by zero puts the transaction into the failed state, and the rollback after the
    // check makes the connection usable again.
    EXPECT_THROW(Conn->Exec("select 1/0"), EPgError);
    EXPECT_EQ(Dict.GetDefaultSchema(), "public");
    Conn->Exec("rollback");
}

TEST_F(CatalogTest, ColumnsTypesDefaultsAndKeys) {
    // Types use the catalogue's spellings. char(3) comes back as plain "character", without its
    // length.
    EXPECT_EQ(Dict.GetDBFieldTypes("app", "orders").Items,
              (Pairs{{"id", "integer"},
                     {"code", "character varying(20)"},
                     {"amount", "numeric(10,2)"},
                     {"price", "numeric(,)"}, // no precision: the empty values go in as they come
                     {"created", "timestamp without time zone"},
                     {"note", "text"},
                     {"Mixed Col", "character"}}));

    auto info = Dict.GetTableInfo("app", "orders");
    EXPECT_EQ(info->SchemaName, "app");
    EXPECT_EQ(info->FieldNames,
              (std::vector<std::string>{"id", "code", "amount", "price", "created", "note", "Mixed Col"}));
    EXPECT_EQ(info->GetFieldType("amount"), "numeric(10,2)");
    EXPECT_TRUE(info->IsNotNull("id"));
    EXPECT_TRUE(info->IsNotNull("code"));
    EXPECT_FALSE(info->IsNotNull("note"));
    // A nullable column is stored as "0" in NotNulls.
    EXPECT_EQ(info->NotNulls.Values("note"), "0");
    EXPECT_EQ(info->GetPrimaryKeyFields(), (std::vector<std::string>{"id"}));
    EXPECT_EQ(info->DefaultValues.Values("amount"), "0");
    EXPECT_EQ(info->DefaultValues.Values("created"), "now()");
    EXPECT_EQ(info->DefaultValues.Values("note"), "");
    // The primary key's index is not listed; columns of an index in index order.
    EXPECT_EQ(info->IndexColumns.Items,
              (Pairs{{"orders_code_key", "code"}, {"orders_note_idx", "note"}, {"orders_pair_uq", "amount,code"}}));
    EXPECT_EQ(info->IndexKinds.Values("orders_code_key"), "UNIQUE");
    EXPECT_EQ(info->IndexKinds.Values("orders_note_idx"), "NON_UNIQUE");
    EXPECT_EQ(info->IndexKinds.Values("orders_pair_uq"), "UNIQUE");
    // Asking for a name that is not an index gives "No".
    EXPECT_EQ(info->IndexKinds.Values("note"), "No");
    EXPECT_TRUE(info->AutoIncrements.Items.empty());

    // With a two-column primary key, both columns count as primary-key fields, and the key's index
    // leaves IndexColumns empty.
    auto lines = Dict.GetTableInfo("app", "lines");
    EXPECT_TRUE(lines->IsPrimaryKey("order_id"));
    EXPECT_TRUE(lines->IsPrimaryKey("line_no"));
    EXPECT_TRUE(lines->IndexColumns.Items.empty());

    // Single-column unique indexes only (the primary key's among them); the two-column one is not.
    EXPECT_EQ(Dict.GetUniqueKeys("app", "orders"), (std::vector<std::string>{"code", "id"}));
    EXPECT_TRUE(Dict.GetUniqueKeys("app", "lines").empty());
}

TEST_F(CatalogTest, AwkwardNamesAreQuotedAndBound) {
    // The name contains double quotes, so quoting must double them. GetQualifiedName turns Odd
    // "Name" into "Odd ""Name""" and quotes Sales for its capital.
    const std::string table = "Odd \"Name\"";
    EXPECT_EQ(Dict.GetFieldNames("Sales", table), (std::vector<std::string>{"select", " ", "Upper"}));
    EXPECT_EQ(Dict.GetQualifiedName("Sales", table), "\"Sales\".\"Odd \"\"Name\"\"\"");
    // The generated count and select statements run as they are against the awkward names: one row
    // was inserted, and its Upper column holds x.
    EXPECT_EQ(Conn->Exec(Dict.GetCountSQL("Sales", table)).Value(0, 0), "1");
    EXPECT_EQ(Conn->Exec(Dict.GetSelectSQL("Sales", table)).Value(0, "Upper"), "x");
    auto info = Dict.GetTableInfo("Sales", table);
    EXPECT_EQ(info->FieldNames.size(), 3u);
    // Names reach the catalogue as bound values: a quote in them finds nothing and breaks nothing.
    EXPECT_TRUE(Dict.GetTableInfo("app", "orders' or '1'='1")->FieldNames.empty());
    EXPECT_TRUE(Dict.GetFieldNames("app", "no_such_table").empty());

    // After the drop, only the original table is left in Sales.
    Conn->Exec("create table \"Sales\".\"drop me\" (a int)");
    EXPECT_EQ(Dict.GetDropTableSQL("Sales", "drop me"), "drop table \"Sales\".\"drop me\"");
    Conn->Exec(Dict.GetDropTableSQL("Sales", "drop me"));
    EXPECT_EQ(Dict.GetTables("Sales"), (std::vector<std::string>{table}));
}

// No fixture is needed, since the map works without a database.
TEST(ColumnTypeMap, PostgresListAndDefaultFieldType) {
    TColumnTypeMap map;
    // An empty DefaultFieldType lets ftString take the list's value; here it is text once
    // PostgreSQL is selected.
    map.DefaultFieldType = "";
    EXPECT_EQ(map.MapFieldType("ftString"), ""); // nothing selected yet
    map.SelectDatabaseKind("Oracle");
    EXPECT_EQ(map.MapFieldType("ftString"), "");
    map.SelectDatabaseKind("PostgreSQL");
    // Names the list does not cover, such as memo, ftSmallint and ftUnknown, map to text.
    struct Case {
        std::string Name, Column;
    } cases[] = {
        {"ftString", "text"},
        {"ftInteger", "integer"},
        {"ftLargeint", "bigint"},
        {"ftBytes", "bit(127)"},
        {"ftBoolean", "boolean"},
        {"ftDateTime", "timestamp"},
        {"ftDate", "date"},
        {"ftTime", "time"},
        {"ftTimeStamp", "timestamp"},
        {"ftFloat", "numeric"},
        {"ftBlob", "bytea"},
        {"ftWideString", "text"},
        {"ftMemo", "text"},
        {"memo", "text"},
        {"ftSmallint", "text"},
        {"ftCurrency", "text"},
        {"ftTimeStampOffset", "timestamp with time zone"},
        {"ftWideMemo", "text"},
        {"ftUnknown", "text"},
    };
    for (auto& c : cases)
        EXPECT_EQ(map.MapFieldType(c.Name), c.Column) << c.Name;
    // The enum overload gives the same answer as the string name.
    EXPECT_EQ(map.MapFieldType(ftFloat), "numeric");
    map.DefaultFieldType = "varchar(255)";
    EXPECT_EQ(map.MapFieldType("ftString"), "varchar(255)");
    EXPECT_EQ(map.MapFieldType("ftWideString"), "text"); // only "string" follows the setting
}

// Registers the classes itself, since this test has no fixture. Both "Postgres" and "PostgreSQL"
// serve as the kind part of a qualified name.
TEST(PostgresClasses, FoundByKindAndRole) {
    RegisterPostgresClasses();
    EXPECT_NE(TRttiUtil::CreateObject<TPostgresDBDictionary>(TRttiUtil::QualifiedClassName("Postgres", "DBDictionary")),
              nullptr);
    EXPECT_NE(TRttiUtil::CreateObject<TPostgresDBHelper>(TRttiUtil::QualifiedClassName("PostgreSQL", "DBHelper")),
              nullptr);
    auto option = TRttiUtil::CreateObject<TDBLogonOption>("UPostgresDBLogonOption.TPostgresDBLogonOption");
    EXPECT_EQ(option->GetDBType(), "PostgreSQL");
}

// The struct reads the same catalogue as the dictionary. FieldDBTypes looks names up regardless of
// letter case (AMOUNT finds amount). Server types map to field types: numeric becomes ftFloat,
// text becomes ftMemo, character becomes ftFixedChar.
TEST_F(CatalogTest, DestinationStructureFromTheCatalogue) {
    TDBTableStruct st;
    st.SetConnection(Conn.get());
    EXPECT_EQ(st.DBType(), "Postgres");
    st.Clear();
    st.SchemaName = "app";
    st.TableName = "orders";
    st.FillStruct();
    const std::vector<std::string> columns = {"id", "code", "amount", "price", "created", "note", "Mixed Col"};
    EXPECT_EQ(st.TableFieldNames, columns);
    EXPECT_EQ(st.FieldNames, columns);
    EXPECT_EQ(st.FieldDBTypes.Value("AMOUNT"), "numeric(10,2)");
    EXPECT_EQ(st.FieldDBTypes.Value("code"), "character varying(20)");
    EXPECT_EQ(st.GetFieldTypeNames(),
              (std::vector<std::string>{"id=ftInteger", "code=ftString", "amount=ftFloat", "price=ftFloat",
                                        "created=ftDateTime", "note=ftMemo", "Mixed Col=ftFixedChar"}));
    EXPECT_TRUE(st.IsDateTimeField("created"));

    st.SchemaName = "Sales";
    st.TableName = "Odd \"Name\"";
    st.FillStruct();
    EXPECT_EQ(st.TableFieldNames, (std::vector<std::string>{"select", " ", "Upper"}));
    st.TableName = "missing";
    // Unlike the dictionary, which answers a missing table with an empty list, FillStruct throws
    // EPgError.
    EXPECT_THROW(st.FillStruct(), EPgError);
}
