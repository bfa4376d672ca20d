// Number forms and defined values.
#include "base/Exception.h"
#include "values/DefinedValuesParser.h"
#include "values/NumberFormatParser.h"

#include <gtest/gtest.h>

using namespace quandrel;

namespace {

// One detection case: the raw text and the form DetectNumberFormat is expected to report for it.
struct TFormatCase {
    const char* Value;
    TNumberFormat Expected;
};

// One conversion case: the raw text, the column's form passed to ConvertNumber, and the exact text
// expected back.
struct TConvertCase {
    const char* Value;
    TNumberFormat ColumnFormat;
    const char* Expected;
};

} // namespace

// With a point decimal separator, the form is told by the text's shape. "1,250" has three digits
// after a single comma, so it reads as thousands (nfNormal). "0,125" and "1,5" read as
// nfNethedland. Case matters for hex: "1F" is nfHex but "1f" is nfNormal, and "1E5" stays nfNormal
// as an exponent.
TEST(NumberFormatParser, DetectsForms) {
    const TFormatCase pointLocale[] = {
        {"0,125", nfNethedland},
        {"1,5", nfNethedland},
        {"0,250", nfNethedland},
        {"12-", nfNethedland},
        {"1.234,56", nfNethedland},
        {"1,250", nfNormal},
        {"1,250,000", nfNormal},
        {"1,234.50", nfNormal},
        {"(1,234.50)", nfNormal},
        {" YES ", nfBoolean},
        {"y", nfBoolean},
        {"no", nfBoolean},
        {"是", nfBoolean},
        {"否", nfBoolean},
        {"False", nfBoolean},
        {"1F", nfHex},
        {"ABC", nfHex},
        {"123", nfNormal},
        {"1f", nfNormal},
        {"1E5", nfNormal},
        {"2E10", nfNormal},
        {"1.5E-3", nfNormal},
        {"US$19.99", nfDollar},
        {"$1,200", nfDollar},
        {"NumberInt(5)", nfNumberInt},
        {"NumberLong(987)", nfNumberLong},
        {"'42'", nfNormal},
        {"", nfNormal},
        {"abc", nfNormal},
    };
    // The argument is the regional decimal separator, which settles the three-digits-after-a-comma
    // case.
    TNumberFormatParser p('.');
    // Comparing names rather than enum values makes a failure print readable forms, and the
    // streamed value names the failing case.
    for (const auto& c : pointLocale)
        EXPECT_EQ(NumberFormatName(p.DetectNumberFormat(c.Value)), NumberFormatName(c.Expected)) << c.Value;

    // With a decimal comma in the regional setting, three digits after the comma are decimals too.
    TNumberFormatParser comma(',');
    EXPECT_EQ(comma.DetectNumberFormat("1,250"), nfNethedland);
    // Two commas can only be grouping, so even a decimal-comma parser reads this as nfNormal.
    EXPECT_EQ(comma.DetectNumberFormat("1,250,000"), nfNormal);
}

// For the "DB" target the result uses a point as decimal and drops grouping. "1.234,56" in
// nfNethedland loses its dot and turns the comma into a point, giving "1234.56". A trailing "-" or
// enclosing parentheses become a leading minus, so "(1,234.50)" gives "-1234.50".
TEST(NumberFormatParser, ConvertsForTheDatabase) {
    // Sixteen F's is the largest unsigned 64-bit value, so the hex case checks the full range
    // converts to 18446744073709551615.
    const TConvertCase cases[] = {
        {"0,125", nfNethedland, "0.125"},
        {"1.234,56", nfNethedland, "1234.56"},
        {"12,5-", nfNethedland, "-12.5"},
        {" YES ", nfBoolean, "1"},
        {"y", nfBoolean, "1"},
        {"no", nfBoolean, "0"},
        {"否", nfBoolean, "0"},
        {"是", nfBoolean, "1"},
        {"1F", nfHex, "31"},
        {"FFFFFFFFFFFFFFFF", nfHex, "18446744073709551615"},
        {"US$19.99", nfDollar, "19.99"},
        {"$1,200", nfDollar, "1,200"}, // kept: the database refuses it visibly
        {"NumberLong(987)", nfNumberLong, "987"},
        {"NumberInt(5)", nfNumberInt, "5"},
        {"'42'", nfNormal, "42"},
        {"\"4\"\"2\"", nfNormal, "4\"2"},
        {"1,250,000", nfNormal, "1250000"},
        {"1E5", nfNormal, "1E5"},
        {"(1,234.50)", nfNormal, "-1234.50"},
        {"(1.234,50)", nfNethedland, "-1234.50"},
        {"($5)", nfDollar, "-5"},
        {"(abc)", nfNormal, "(abc)"},
        // Digits stay exact: no trip through a double.
        {"12345678901234567890.123456789012345", nfNormal, "12345678901234567890.123456789012345"},
        {"9223372036854775807", nfUndefined, "9223372036854775807"},
        {"1,5", nfUndefined, "1.5"},
    };
    TNumberFormatParser p('.');
    for (const auto& c : cases) {
        // Catching Exception records the failing case as a test failure, so the remaining cases
        // still run.
        try {
            EXPECT_EQ(p.ConvertNumber(c.Value, c.ColumnFormat, "DB"), c.Expected) << c.Value;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Value << ": " << e.what();
        }
    }
}

// A column's form comes from its first value; a later value in another form is read by its own
// form when that is the only reading, and is refused when it could mean a different number.
TEST(NumberFormatParser, LaterValuesInAnotherForm) {
    // ColumnFormat here is the form taken from the column's first value, while each Value is
    // written differently. "1,5" in an nfNormal column has only the decimal reading, so it gives
    // "1.5". "5" in a boolean column stays "5".
    const TConvertCase reread[] = {
        {"5", nfBoolean, "5"}, // not 0
        {"7", nfDollar, "7"},  // not empty
        {"1.5", nfNethedland, "1.5"},
        {"1,5", nfNormal, "1.5"}, // not 15
        {"1E5", nfHex, "1E5"},    // not 485
        {"yes", nfNormal, "1"},
        {"12", nfNethedland, "12"},
        // Values written in the column's form follow it.
        {"10", nfHex, "16"},
        {"1.234", nfNethedland, "1234"},
        {"1,250", nfNethedland, "1.250"},
    };
    TNumberFormatParser p('.');
    for (const auto& c : reread) {
        try {
            // The streamed form name shows which column form the value was read against.
            EXPECT_EQ(p.ConvertNumber(c.Value, c.ColumnFormat, "DB"), c.Expected)
                << c.Value << " in " << NumberFormatName(c.ColumnFormat);
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Value << ": " << e.what();
        }
    }
    // 1,250 could be 1250 or 1.25: in a column of another form it is refused, not guessed.
    for (auto format : {nfDollar, nfBoolean, nfHex})
        EXPECT_THROW(p.ConvertNumber("1,250", format, "DB"), Exception) << NumberFormatName(format);
    EXPECT_THROW(p.ConvertNumber("1.250", nfDollar, "DB"), Exception);
}

// For the "TXT" target the output uses the parser's own separator. The comma parser turns "2.5"
// into "2,5", yet its "DB" output still uses a point.
TEST(NumberFormatParser, ConvertsForTextFiles) {
    TNumberFormatParser point('.'), comma(',');
    EXPECT_EQ(point.ConvertNumber("1,5", nfNethedland, "TXT"), "1.5");
    EXPECT_EQ(point.ConvertNumber("1,250,000", nfNormal, "TXT"), "1250000");
    EXPECT_EQ(comma.ConvertNumber("1,5", nfNethedland, "TXT"), "1,5");
    EXPECT_EQ(comma.ConvertNumber("2.5", nfNormal, "TXT"), "2,5");
    EXPECT_EQ(comma.ConvertNumber("1,5", nfNethedland, "DB"), "1.5");
}

// ParseBoolean yields true, false or nullopt. "yess" and "2" give nullopt, so neither prefixes nor
// other digits count.
TEST(NumberFormatParser, BooleansReadOneWay) {
    for (const char* t : {"true", "TRUE", " yes ", "Y", "t", "on", "1", "是"})
        EXPECT_EQ(ParseBoolean(t), true) << t;
    for (const char* f : {"false", "No", "n", "F", "off", "0", "否"})
        EXPECT_EQ(ParseBoolean(f), false) << f;
    for (const char* x : {"", "2", "maybe", "yess"})
        EXPECT_EQ(ParseBoolean(x), std::nullopt) << x;
    TNumberFormatParser p('.');
    // Not a yes/no word: passed on as written for the database to refuse, never turned into 0.
    EXPECT_EQ(p.ConvertNumber("maybe", nfBoolean, "DB"), "maybe");
}

TEST(NumberFormatParser, RegionalSeparator) {
    // An unknown locale name falls back to '.', as "C" does.
    EXPECT_EQ(RegionalDecimalSeparator("de_DE.UTF-8"), ',');
    EXPECT_EQ(RegionalDecimalSeparator("C"), '.');
    EXPECT_EQ(RegionalDecimalSeparator("no_such_locale"), '.');
}

// ----------------------------------------------------------------------------- defined values
TEST(DefinedValuesParser, DefinesAndSubstitutes) {
    // A quoted value may hold spaces, and one DEFINE line may set several names.
    std::vector<std::string> script = {
        "DEFINE tbl = orders",
        "DEFINE name=\"two words\" a=1 ab=2",
        "select * from &&tbl where c = '&&name' and x = &&a + &&ab and y = &&TBL",
        "select &&undefined, &&tbl||'x'",
    };
    TDefinedValuesParser p(script);
    p.CollectDefines();
    // Names keep their order of definition, and values lose their quotes.
    EXPECT_EQ(p.Defines(), (std::vector<std::string>{"tbl=orders", "name=two words", "a=1", "ab=2"}));
    p.ApplyDefines();
    ASSERT_EQ(script.size(), 4u);
    // &&TBL matches tbl regardless of case. &&ab gives 2, not a's value followed by "b", so the
    // whole name is matched.
    EXPECT_EQ(script[2], "select * from orders where c = 'two words' and x = 1 + 2 and y = orders");
    // An unknown name is left as written, and a name ends at the first character that cannot be
    // part of it.
    EXPECT_EQ(script[3], "select &&undefined, orders||'x'");
}

TEST(DefinedValuesParser, ValuesAreNotScannedAgain) {
    std::vector<std::string> script = {"DEFINE a=&&b", "DEFINE b=boom", "select &&a"};
    TDefinedValuesParser p(script);
    p.CollectDefines();
    p.ApplyDefines();
    // a's value "&&b" is inserted literally and not expanded again, even though b is defined.
    EXPECT_EQ(script[2], "select &&b");
}

TEST(DefinedValuesParser, NoDefinesLeaveTheScriptAlone) {
    // Lower-case "define" is not taken as a definition, so nothing is collected and no line
    // changes.
    std::vector<std::string> script = {"select &&x", "define lower=case"};
    TDefinedValuesParser p(script);
    p.CollectDefines();
    EXPECT_TRUE(p.Defines().empty());
    p.ApplyDefines();
    EXPECT_EQ(script, (std::vector<std::string>{"select &&x", "define lower=case"}));
}

TEST(DefinedValuesParser, AskValue) {
    std::vector<std::string> script;
    TDefinedValuesParser p(script);
    // With no ValueAsker set, AskValue returns an empty string.
    EXPECT_EQ(p.AskValue("x"), "");
    std::string title, prompt;
    p.ValueAsker = [&](const std::string& t, const std::string& q) -> std::optional<std::string> {
        title = t;
        prompt = q;
        return "42";
    };
    EXPECT_EQ(p.AskValue("limit"), "42");
    EXPECT_EQ(title, "Set Value");
    EXPECT_EQ(prompt, "Enter value for \"limit\"");
    p.ValueAsker = [](const std::string&, const std::string&) -> std::optional<std::string> {
        return std::nullopt;
    };
    // An asker returning nullopt, as on a cancel, also yields an empty string.
    EXPECT_EQ(p.AskValue("limit"), "");
}

TEST(DefinedValuesParser, SplitsLikeACommandLine) {
    using V = std::vector<std::string>;
    // Runs of spaces split once, and quotes group words and are removed. An empty pair "" joined
    // to c leaves just "c", and blank input gives no words.
    EXPECT_EQ(TDefinedValuesParser::SplitCommandLine("DEFINE a=1  b=\"x y\" \"\"c"),
              (V{"DEFINE", "a=1", "b=x y", "c"}));
    EXPECT_EQ(TDefinedValuesParser::SplitCommandLine("  "), V{});
}
