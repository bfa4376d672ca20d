// Field types, sample type rules, date formats from samples and the table's date format matcher.
#include "engine/TableStruct.h"

#include "base/Exception.h"
#include "engine/FieldType.h"
#include "engine/TableDateFormatMatcher.h"
#include "values/PostgresDateFormatParser.h"

#include <gtest/gtest.h>

using namespace quandrel;

// Pins the numeric values of two enumerators, so a reordered enum fails here. Every name must
// round-trip to its type.
TEST(FieldType, NamesAndCategories) {
    EXPECT_EQ(FieldTypeName(ftUnknown), "ftUnknown");
    EXPECT_EQ(FieldTypeName(ftTimeStamp), "ftTimeStamp");
    EXPECT_EQ(FieldTypeName(ftSingle), "ftSingle");
    EXPECT_EQ(static_cast<int>(ftTimeStamp), 36);
    EXPECT_EQ(static_cast<int>(ftTimeStampOffset), 49);
    for (int i = 0; i < FieldTypeCount; ++i) {
        auto t = static_cast<TFieldType>(i);
        EXPECT_EQ(FieldTypeFromName(FieldTypeName(t)), t);
    }
    // Name lookup ignores case, and an unknown name gives no type.
    EXPECT_EQ(FieldTypeFromName("memo"), ftMemo);
    EXPECT_EQ(FieldTypeFromName("LARGEINT"), ftLargeint);
    EXPECT_EQ(FieldTypeFromName("nothing"), std::nullopt);

    std::vector<TFieldType> dates, numbers, binary, text;
    // The types are gathered in enum order, so each expected list is in enum order too.
    for (int i = 0; i < FieldTypeCount; ++i) {
        auto t = static_cast<TFieldType>(i);
        if (IsDateTimeType(t)) dates.push_back(t);
        if (IsNumericType(t)) numbers.push_back(t);
        if (IsBinaryLobType(t)) binary.push_back(t);
        if (IsTextLobType(t)) text.push_back(t);
        // A LOB type is exactly one that is a binary LOB or a text LOB.
        EXPECT_EQ(IsLobType(t), IsBinaryLobType(t) || IsTextLobType(t));
    }
    using V = std::vector<TFieldType>;
    EXPECT_EQ(dates, (V{ftDate, ftTime, ftDateTime, ftTimeStamp, ftTimeStampOffset}));
    EXPECT_EQ(numbers, (V{ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint,
                          ftShortint}));
    EXPECT_EQ(binary, (V{ftVarBytes, ftBlob, ftGraphic, ftOraBlob}));
    EXPECT_EQ(text, (V{ftMemo, ftFmtMemo, ftOraClob, ftWideMemo}));
    EXPECT_FALSE(IsNumericType(ftBoolean));
}

namespace {

// One sample column per case, beside an id column, so that column indexes matter.
TSampleRows Column(const std::vector<std::string>& values) {
    TSampleRows rows;
    for (std::size_t i = 0; i < values.size(); ++i)
        rows.push_back({std::to_string(i + 1), values[i]});
    return rows;
}

} // namespace

// Empty values and "N/A" in any case are skipped, and a column with nothing else is ftString. An
// integer beyond 32 bits or with an exponent makes ftFloat. A 255-character value stays ftString,
// but 300 characters make ftMemo. Fractional seconds give ftTimeStamp, a date alone gives
// ftDateTime, and any zone offset gives ftTimeStampOffset.
TEST(TableStruct, SampleTypeRules) {
    const struct {
        std::vector<std::string> Values;
        TFieldType Expected;
    } cases[] = {
        {{"12", "", "N/A", "40"}, ftInteger},
        {{"12", "4.5"}, ftFloat},
        {{"12", "3000000000"}, ftFloat}, // beyond 32 bits
        {{"-7", "1e3"}, ftFloat},
        {{"12", "abc"}, ftString},
        {{"", "n/a", ""}, ftString},
        {{"12", std::string(300, 'x'), "13"}, ftMemo},
        {{"12", std::string(255, 'x')}, ftString},
        {{"2021-02-17 10:20:30.123", "2021-02-18 11:00:00.500"}, ftTimeStamp},
        {{"2021-02-17", "", "2021-03-01"}, ftDateTime},
        {{"2021-02-17", "N/A"}, ftDateTime},
        {{"20210315", "20210316"}, ftDateTime}, // eight digits read as yyyymmdd
        {{"202103", "202104"}, ftInteger},      // yyyymm is no date
        {{"210315"}, ftInteger},                // nor yymmdd
        {{"43831", "43832"}, ftInteger},        // spreadsheet serials are numbers here
        {{"abc", "2021-02-17"}, ftString},      // one date among text makes no date column
        // A zone offset on any ISO date and time keeps the column's offsets.
        {{"2021-02-17T10:20:30+02:00", "2021-02-18T11:00:00Z"}, ftTimeStampOffset},
        {{"2021-02-17 10:20:30", "", "2021-02-18T11:00:00.5-0530"}, ftTimeStampOffset},
        {{"2021-02-17T10:20:30+02:00", "tomorrow"}, ftString},
    };
    for (const auto& c : cases) {
        TTableStruct s("C");
        s.SetFieldNames({"id", "v"});
        s.ReadSourceSampleForFieldTypes(Column(c.Values));
        // Names are compared rather than enum values, so a failure prints readable types.
        EXPECT_EQ(FieldTypeName(s.FieldTypes["v"]), FieldTypeName(c.Expected))
            << c.Values[0] << " / " << c.Values.back();
        EXPECT_EQ(s.FieldTypes["id"], ftInteger);
    }
}

// With no sample, every listed field becomes ftString and types for names not in the list are
// dropped. GetFieldTypeNames keeps each name's case.
TEST(TableStruct, FieldTypesWithoutSample) {
    TTableStruct s("C");
    s.SetFieldNames({"a", "B"});
    s.FieldTypes["old"] = ftBlob;
    s.ReadSourceSampleForFieldTypes({});
    EXPECT_EQ(s.GetFieldTypeNames(), (std::vector<std::string>{"a=ftString", "B=ftString"}));
    EXPECT_EQ(s.FieldTypes.count("old"), 0u);
}

// The locale passed in sets the decimal separator. "4,5" is a float under de_DE but text under
// "C".
TEST(TableStruct, FloatTestFollowsTheRegionalSeparator) {
    TTableStruct german("de_DE.UTF-8");
    german.SetFieldNames({"id", "v"});
    german.ReadSourceSampleForFieldTypes(Column({"4,5", "12"}));
    EXPECT_EQ(german.FieldTypes["v"], ftFloat);
    TTableStruct plain("C");
    plain.SetFieldNames({"id", "v"});
    plain.ReadSourceSampleForFieldTypes(Column({"4,5", "12"}));
    EXPECT_EQ(plain.FieldTypes["v"], ftString);
}

TEST(TableStruct, SampleForFiles) {
    TTableStruct s("C");
    s.SetFieldNames({"id", "when", "amount", "name"});
    s.DateFormats.Set("stale", "x");
    TSampleRows rows = {
        {"1", "15/03/2021", "1.5", "a"}, {"2", "16/03/2021", "2e3", "b"}, {"3", "", "N/A", "c"}};
    // Only date columns get a format, and the stale entry is dropped. NumericFields lists, in
    // field order, the columns whose non-skipped values are all numbers, so "amount" counts
    // despite "N/A".
    s.ReadSourceSampleForToFile(rows);
    EXPECT_EQ(s.DateFormats.Items(),
              (std::vector<std::pair<std::string, std::string>>{{"when", "dd/mm/yyyy"}}));
    EXPECT_EQ(s.NumericFields, (std::vector<std::string>{"id", "amount"}));

    // A database parser gives the format in its own notation.
    s.SetDBType("PostgreSQL");
    s.ReadSourceSampleForToFile(rows);
    // After a PostgreSQL DB type, the format is in that parser's notation, and DateFormats lookup
    // ignores case.
    EXPECT_EQ(s.DateFormats.Value("WHEN"), "DD/MM/YYYY");

    // An empty sample changes nothing.
    s.ReadSourceSampleForToFile({});
    EXPECT_EQ(s.DateFormats.Value("when"), "DD/MM/YYYY");
}

// Only "auto detect" entries, in any case, are resolved from the sample; "b" keeps its explicit
// format. "c" has only "" and "N/A" and still gets the full date-and-time format.
TEST(TableStruct, ResolvesOnlyAutoDetectFormats) {
    TTableStruct s("C");
    s.SetDBType("PostgreSQL");
    s.SetFieldNames({"id", "a", "b", "c"});
    s.DateFormats.Set("a", "auto detect");
    s.DateFormats.Set("b", "dd/mm/yyyy");
    s.DateFormats.Set("C", "Auto Detect");
    EXPECT_TRUE(s.HasAutoDetectDateFormat());
    s.ReadSourceSample({{"1", "2021-03-15 10:20:30", "x", ""}, {"2", "", "y", "N/A"}});
    EXPECT_EQ(s.DateFormats.Value("a"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(s.DateFormats.Value("b"), "dd/mm/yyyy");
    EXPECT_EQ(s.DateFormats.Value("c"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_FALSE(s.HasAutoDetectDateFormat());

    // A format set back to auto-detect is resolved again from the new sample.
    s.DateFormats.Set("a", "AUTO DETECT");
    s.ReadSourceSample({{"1", "15.03.2021", "x", ""}});
    EXPECT_EQ(s.DateFormats.Value("a"), "DD.MM.YYYY");
}

// The table lists three fields, but each sample row has two columns. All three methods report the
// field and index in the same message, differing only in the method name.
TEST(TableStruct, IndexCheckNamesTheField) {
    const TSampleRows twoColumns = {{"1", "a"}};
    TTableStruct s("C");
    s.SetFieldNames({"id", "v", "extra"});
    try {
        s.ReadSourceSampleForFieldTypes(twoColumns);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: extra FieldIndex: 2 > "
                               " Source Column Count: 2 - 1");
    }
    try {
        s.ReadSourceSampleForToFile(twoColumns);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TTableStruct.ReadSourceSampleForToFile, FieldName: extra FieldIndex: 2 >  "
                               "Source Column Count: 2 - 1");
    }
    // Gives "extra" an auto-detect format before ReadSourceSample is expected to fail on that
    // field.
    s.DateFormats.Set("extra", "auto detect");
    try {
        s.ReadSourceSample(twoColumns);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "TTableStruct.ReadSourceSample, FieldName: extra FieldIndex: 2 >  Source Column Count: 2 - 1");
    }
}

// A new structure has an empty LoadType, while Clear sets "Replace". Without a DB type, the parser
// is not the PostgreSQL one.
TEST(TableStruct, DBTypeClearAndLookups) {
    TTableStruct s("C");
    EXPECT_EQ(s.LoadType, "");
    EXPECT_EQ(s.DBType(), "");
    EXPECT_EQ(dynamic_cast<TPostgresDateFormatParser*>(s.DateFormatParser.get()), nullptr);

    s.SetDBType("PostgreSQL");
    TDateFormatParser* pg = s.DateFormatParser.get();
    EXPECT_NE(dynamic_cast<TPostgresDateFormatParser*>(pg), nullptr);
    s.SetDBType("PostgreSQL");
    EXPECT_EQ(s.DateFormatParser.get(), pg); // same name keeps the object
    s.SetDBType("");
    EXPECT_EQ(dynamic_cast<TPostgresDateFormatParser*>(s.DateFormatParser.get()), nullptr);
    s.SetDBType("PostgreSQL");

    s.SchemaName = "public";
    s.TableName = "t";
    s.UpdateKey = "id";
    s.SetFieldNames({"id"});
    s.FieldTypes["id"] = ftInteger;
    s.DateFormats.Set("id", "x");
    s.NullValues.Set("id", "NULL");
    // Clear empties names, types, formats and null values but keeps the DB type and its parser.
    s.Clear();
    EXPECT_EQ(s.LoadType, "Replace");
    EXPECT_TRUE(s.SchemaName.empty() && s.TableName.empty() && s.UpdateKey.empty());
    EXPECT_TRUE(s.FieldNames.empty() && s.FieldTypes.empty() && s.DateFormats.Empty() &&
                s.NullValues.Empty());
    EXPECT_EQ(s.DBType(), "PostgreSQL");
    EXPECT_NE(dynamic_cast<TPostgresDateFormatParser*>(s.DateFormatParser.get()), nullptr);

    s.FieldTypes["Stamp"] = ftTimeStamp;
    s.FieldTypes["Name"] = ftString;
    EXPECT_TRUE(s.IsDateTimeField("Stamp"));
    EXPECT_FALSE(s.IsDateTimeField("Name"));
    // Lookups of field types, null values and IndexOfName all ignore case.
    EXPECT_FALSE(s.IsDateTimeField("unknown")); // no error for a field the table lacks
    s.NullValues.Set("Name", "none");
    EXPECT_EQ(s.NullValues.Value("NAME"), "none");
    EXPECT_EQ(IndexOfName({"a", "B"}, "b"), 1);
}

// Only date-type fields get a suggestion; a text field or an unknown field gives "". The index
// picks the sample column. Column 1 has only "" and "N/A" and gets the full date-and-time format.
// "Auto Detect" is offered first.
TEST(TableDateFormatMatcher, SuggestsFormatsForDateFields) {
    TTableStruct s("C");
    s.SetDBType("PostgreSQL");
    s.FieldTypes["stamp"] = ftTimeStamp;
    s.FieldTypes["name"] = ftString;
    TTableDateFormatMatcher m(&s);
    const TSampleRows rows = {{"15/03/2021", "", "a"}, {"16/03/2021", "N/A", "b"}};
    EXPECT_TRUE(m.IsEnabled());
    EXPECT_EQ(m.Match("stamp", 0, rows), "DD/MM/YYYY");
    EXPECT_EQ(m.Match("stamp", 1, rows), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(m.Match("name", 0, rows), "");
    EXPECT_EQ(m.Match("missing", 0, rows), "");
    auto choices = m.GetFormatChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices.front(), "Auto Detect");
}
