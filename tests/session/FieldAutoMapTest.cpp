// The automatic field map shared by the wizard's field map page and the one-command load.
#include "session/FieldAutoMap.h"

#include "session/RdfSourceOptions.h"

#include <gtest/gtest.h>

using quandrel::AutoMapFields;
using V = std::vector<std::string>;

// Each case gives the source names, the table names, and the expected table column for each source
// name, with "" meaning unmapped. The result always has one entry per source name. Exact matches
// beat names with separators replaced by _, which beat case-insensitive matches. Mapping by
// position applies only when both lists have the same length.
TEST(FieldAutoMap, Rules) {
    struct Case {
        const char* what;
        V source, table, expected;
    };
    const Case cases[] = {
        {"exact names", {"a", "b"}, {"b", "x", "a"}, {"a", "b"}},
        {"trimmed source name", {" a "}, {"a"}, {"a"}},
        {"separators become _",
         {"ex:name", "a.b", "c/d", "e\\f"},
         {"e_f", "c_d", "a_b", "ex_name", "z"},
         {"ex_name", "a_b", "c_d", "e_f"}},
        {"exact name before the replaced one", {"ex:name"}, {"ex_name", "ex:name"}, {"ex:name"}},
        {"positional when counts are equal", {"p", "q", "r"}, {"x", "y", "z"}, {"x", "y", "z"}},
        {"no positional when counts differ", {"p", "q"}, {"x", "y", "z"}, {"", ""}},
        {"exact case wins over other case", {"Name"}, {"name", "Name"}, {"Name"}},
        {"case ignored when no exact match", {"Name"}, {"id", "name"}, {"name"}},
        {"empty table", {"a"}, {}, {""}},
        {"no source columns", {}, {"a"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoMapFields(c.source, c.table), c.expected) << c.what;
}

// The NULLIF text a mapped column starts with, per source: a Quads row's texts are data.
TEST(FieldAutoMap, ProposedNullText) {
    using quandrel::ProposedNullText;
    struct Case {
        const char* mode;
        const char* expected;
    };
    // Only the Quads mode proposes an empty text. Every other mode, including an empty one,
    // proposes "NULL".
    for (const Case& c :
         {Case{"S-P-O", "NULL"}, Case{"Relational", "NULL"}, Case{"Quads", ""}, Case{"", "NULL"}}) {
        quandrel::TRdfSourceOptions rdf;
        rdf.DataMode = c.mode;
        EXPECT_EQ(ProposedNullText(&rdf), c.expected) << c.mode;
    }
    // Without a source the proposal is "NULL".
    EXPECT_EQ(ProposedNullText(nullptr), "NULL");
}
