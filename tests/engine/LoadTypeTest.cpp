// The load type: its names (the texts sessions and the command line use), the two ways of reading
// a text, and which types need a key. The writers' reading of a table structure's text rides on it.
#include "engine/LoadType.h"

#include "engine/TableStruct.h"

#include <gtest/gtest.h>

using namespace quandrel;

// The table is in AllLoadTypes order, and each position is that type's code. Only Update and
// Upsert need a key.
TEST(LoadType, NamesParsingAndKey) {
    struct Case {
        TLoadType Type;
        const char* Name;
        bool Key;
    };
    const Case types[] = {{TLoadType::Append, "Append", false},
                          {TLoadType::Replace, "Replace", false},
                          {TLoadType::Update, "Update", true},
                          {TLoadType::Upsert, "Upsert", true}};
    // Stops the test before indexing AllLoadTypes if it has a different number of types.
    ASSERT_EQ(std::size(types), AllLoadTypes.size());
    for (std::size_t i = 0; i < std::size(types); ++i) {
        const Case& c = types[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AllLoadTypes[i], c.Type);
        EXPECT_EQ(LoadTypeCode(c.Type), static_cast<int>(i)); // the number session files store
        EXPECT_EQ(LoadTypeOfCode(static_cast<std::int64_t>(i)), c.Type);
        EXPECT_EQ(LoadTypeName(c.Type), c.Name);
        EXPECT_EQ(LoadTypeOfName(c.Name), c.Type);
        EXPECT_EQ(NeedsKey(c.Type), c.Key);
        EXPECT_EQ(NameNeedsKey(c.Name), c.Key);
    }

    // ParseLoadType ignores case but neither trims nor accepts a prefix or a longer word, so "
    // Update", "Updat" and "Upserts" are refused.
    const std::pair<const char*, std::optional<TLoadType>> parsed[] = {{"upsert", TLoadType::Upsert},
                                                                       {"REPLACE", TLoadType::Replace},
                                                                       {"aPPend", TLoadType::Append},
                                                                       {"Update", TLoadType::Update},
                                                                       {" Update", std::nullopt},
                                                                       {"Merge", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"Updat", std::nullopt},
                                                                       {"Upserts", std::nullopt}};
    for (auto& [text, type] : parsed)
        EXPECT_EQ(ParseLoadType(text), type) << '"' << text << '"';
    // Codes outside the four shown are refused, negative ones too.
    for (std::int64_t code : {-1, 4, 99})
        EXPECT_EQ(LoadTypeOfCode(code), std::nullopt) << code;
    // the exact reading refuses every other spelling
    for (const char* text : {"upsert", "UPDATE", " Append", "", "Merge"}) {
        EXPECT_EQ(LoadTypeOfName(text), std::nullopt) << text;
        // An unrecognised name needs no key, even "upsert", whose type would.
        EXPECT_FALSE(NameNeedsKey(text)) << text;
    }
}

// Unlike LoadTypeOfName, the structure's text is trimmed of spaces and tabs and read in any case.
// An empty text gives no type.
TEST(LoadType, WritersReadTheStructureTextTrimmedAndInAnyCase) {
    TTableStruct s;
    const std::pair<const char*, std::optional<TLoadType>> cases[] = {{"Upsert", TLoadType::Upsert},
                                                                      {" replace\t", TLoadType::Replace},
                                                                      {"UPDATE", TLoadType::Update},
                                                                      {"", std::nullopt},
                                                                      {"Merge", std::nullopt}};
    for (auto& [text, type] : cases) {
        s.LoadType = text;
        EXPECT_EQ(s.WriteLoadType(), type) << '"' << text << '"';
    }
    // Clear sets "Replace", so a cleared structure always writes a load type.
    s.Clear();
    EXPECT_EQ(s.LoadType, "Replace");
    EXPECT_EQ(s.WriteLoadType(), TLoadType::Replace);
}
