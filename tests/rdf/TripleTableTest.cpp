#include "rdf/store/TripleTable.h"

#include "base/Exception.h"
#include "rdf/store/SqliteStore.h"

#include <gtest/gtest.h>

using namespace quandrel;

namespace {

std::vector<std::string> Rows(TSqliteStore& store, const std::string& sql) {
    std::vector<std::string> out;
    auto st = store.Prepare(sql);
    while (st.Step()) {
        std::string row;
        for (int c = 0; c < st.ColumnCount(); ++c) {
            if (c) row += "|";
            row += st.ColumnText(c);
        }
        out.push_back(row);
    }
    return out;
}

using V = std::vector<std::string>;

} // namespace

// The SQL the data modes run must work on the table as SQLite sees it.
TEST(TripleTable, DataModeSqlRunsOnIt) {
    TTripleTable t;
    t.AddRow("s1", "type", "Person", "", "");
    t.AddRow("s1", "name", "Ann", "", "");
    t.AddRow("s1", "name", "Anna", "", "en");
    t.AddRow("s2", "type", "Dog", "", "");
    t.AddRow("s2", "name", "Rex", "", "");
    t.AddRow("s3", "type", "Person", "", "");
    TSqliteStore& db = t.Store();

    EXPECT_EQ(db.QueryInt64("select count(1) from t_spo"), 6);
    EXPECT_EQ(db.QueryInt64("select count(distinct subject) from t_spo"), 3);
    EXPECT_EQ(Rows(db, "select * from t_spo limit 2"), (V{"s1|type|Person||", "s1|name|Ann||"}));
    EXPECT_EQ(
        Rows(db, "select subject, group_concat(object) from t_spo where predicate='name' group by subject"),
        (V{"s1|Ann,Anna", "s2|Rex"}));

    // Bound class IRI, indexed equality on object, self-join on subject.
    auto st = db.Prepare("select distinct t1.predicate from t_spo t1, t_spo t2 "
                         "where t1.subject=t2.subject and t2.object=?1 order by 1");
    st.Bind(1, "Person");
    V preds;
    while (st.Step())
        preds.emplace_back(st.ColumnText(0));
    EXPECT_EQ(preds, (V{"name", "type"}));

    // A plain helper table and a left outer join against it, as the relational mode builds them.
    db.Execute("create table t_group as select subject, predicate, group_concat(object) as object "
               "from t_spo group by subject, predicate");
    EXPECT_EQ(Rows(db, "select s.subject, p.object from (select distinct subject from t_spo) s "
                       "left outer join t_group p on p.subject=s.subject and p.predicate='name' order by 1"),
              (V{"s1|Ann,Anna", "s2|Rex", "s3|"}));

    // A new batch: emptied and refilled, indexes follow.
    t.Clear();
    EXPECT_EQ(db.QueryInt64("select count(1) from t_spo"), 0);
    t.AddRow("s9", "p", "Person", "g", "dt");
    auto st2 = db.Prepare("select subject from t_spo where object=?1");
    st2.Bind(1, "Person");
    ASSERT_TRUE(st2.Step());
    EXPECT_EQ(st2.ColumnText(0), "s9");
    EXPECT_FALSE(st2.Step());
}

TEST(TripleTable, ValuesComeBackWhole) {
    TTripleTable t;
    const std::string withNul("a\0b", 3);
    const std::string longValue(100000, 'x');
    t.AddRow(longValue, "p", withNul, "", "");
    t.AddRow("", "", "", "", "");
    auto st = t.Store().Prepare("select subject, object, graph_name, typeof(graph_name) from t_spo");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), longValue); // declared widths do not cut
    EXPECT_EQ(st.ColumnText(1), withNul);
    EXPECT_EQ(st.ColumnText(2), "");
    EXPECT_EQ(st.ColumnText(3), "text"); // empty, not NULL
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), "");
}

// Rows held back from the end of a batch and added to the next keep their values, flags and class
// IRIs; the rows left behind keep theirs, and a swap moves the class IRIs with the rows.
TEST(TripleTable, HeldRowsKeepFlagsAndClassIris) {
    TTripleTable t;
    t.AddRow("s1", "type", "Person", "", "", TTripleTable::rowType, "http://e/Person");
    t.AddRow("s2", "label", "Hi", "", "en", TTripleTable::rowLanguage);
    t.AddRow("s3", "type", "Dog", "", "", TTripleTable::rowType, "http://e/Dog");
    t.AddRow("s3", "name", "Rex", "", "");
    TTripleTable::THeldRows held;
    t.TakeTail(1, held);
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.ClassIri(0), "http://e/Person");
    ASSERT_EQ(held.Count(), 3u);

    TTripleTable next("t_next");
    next.AddRow("s0", "type", "Cat", "", "", TTripleTable::rowType, "http://e/Cat");
    next.AddHeld(held);
    ASSERT_EQ(next.RowCount(), 4);
    const std::vector<std::uint32_t> flags = {TTripleTable::rowType, TTripleTable::rowLanguage,
                                              TTripleTable::rowType, 0};
    const V iris = {"http://e/Cat", "", "http://e/Dog", ""};
    for (std::int64_t r = 0; r < 4; ++r) {
        EXPECT_EQ(next.Flags(r), flags[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(next.ClassIri(r), iris[static_cast<std::size_t>(r)]) << r;
    }
    EXPECT_EQ(next.Value(1, TTripleTable::colObjectDatatype), "en");
    EXPECT_EQ(next.Value(3, TTripleTable::colObject), "Rex");

    t.SwapRows(next);
    EXPECT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.ClassIri(2), "http://e/Dog");
    EXPECT_EQ(next.ClassIri(0), "http://e/Person");
    t.Clear();
    t.AddRow("s", "type", "X", "", "", TTripleTable::rowType);
    EXPECT_EQ(t.ClassIri(0), ""); // none left from before the clear
}

TEST(SqliteStore, OneStatementBoundValuesQuotedNames) {
    TSqliteStore db;
    EXPECT_THROW(db.Prepare("select 1; drop table x"), Exception);
    EXPECT_THROW(db.Prepare("select * from no_such_table"), Exception);
    try {
        db.Execute("select * from no_such_table");
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("no_such_table"), std::string::npos); // the SQL travels with the error
    }
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    db.Execute("create table " + QuoteIdentifier("we\"ird") + " (v text)");
    auto ins = db.Prepare("insert into " + QuoteIdentifier("we\"ird") + " values (?1)");
    ins.Bind(1, "it's; drop table x");
    ins.Step();
    EXPECT_EQ(Rows(db, "select v from \"we\"\"ird\""), (V{"it's; drop table x"}));
    EXPECT_TRUE(db.TableExists("we\"ird"));
    // Two triple tables side by side in one store.
    auto shared = std::make_shared<TSqliteStore>();
    TTripleTable a(shared, "t_spo"), b(shared, "t_other");
    a.AddRow("s", "p", "o", "", "");
    EXPECT_EQ(shared->QueryInt64("select count(1) from t_spo"), 1);
    EXPECT_EQ(shared->QueryInt64("select count(1) from t_other"), 0);
}
