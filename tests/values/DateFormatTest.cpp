// Date format detection, notation translation, value preparation and client-side reading.
#include "base/Exception.h"
#include "values/DateFormatDetector.h"
#include "values/DateFormatMatcher.h"
#include "values/PostgresDateFormatParser.h"
#include "values/Regex.h"

#include <gtest/gtest.h>
#include <set>

using namespace quandrel;

namespace {

// In the refusal test the Expected field holds the format handed to ParseDateTime, not a result.
struct TCase {
    const char* Input;
    const char* Expected;
};

// Omitted time parts default to zero, so DT(2021, 3, 17) is midnight.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    TDateTime r;
    r.Year = y;
    r.Month = mo;
    r.Day = d;
    r.Hour = h;
    r.Minute = mi;
    r.Second = s;
    r.Microsecond = us;
    return r;
}

} // namespace

// ----------------------------------------------------------------------------- detection table
TEST(DateFormatDetector, TableHas88DistinctEntriesThatCompile) {
    TDateFormatDetector d;
    // Pinning the size and the entries at 0, 13 and 87 makes any reordering or addition to the
    // table fail here.
    ASSERT_EQ(d.FormatTable().size(), 88u);
    std::set<std::string> formats, patterns;
    for (const auto& e : d.FormatTable()) {
        // Sets drop duplicates, so sizes of 88 show that no two entries share a format or a
        // pattern.
        formats.insert(e.Format);
        patterns.insert(e.Pattern);
        // Every pattern must compile as a TRegex; a failure names its format.
        EXPECT_NO_THROW(TRegex r(e.Pattern)) << e.Format;
    }
    EXPECT_EQ(formats.size(), 88u);
    EXPECT_EQ(patterns.size(), 88u);
    EXPECT_EQ(d.FormatTable()[0].Format, "dd/mon/yyyy:hh24:mi:ss TZR");
    EXPECT_EQ(d.FormatTable()[13].Format, "yyyymmdd");
    EXPECT_EQ(d.FormatTable()[87].Format, "Excel DateTime");
}

TEST(DateFormatDetector, PatternsFollowTheTokenRule) {
    TDateFormatDetector d;
    // Formats are distinct, so no table entry overwrites another in this map.
    std::map<std::string, std::string> byFormat;
    for (const auto& e : d.FormatTable())
        byFormat[e.Format] = e.Pattern;
    // Each token maps to a fixed group: mm to (1[0-2]|0?[0-9]), hh24 to (2[0-4]|1[0-9]|0?[0-9]),
    // and fff to exactly three digits.
    EXPECT_EQ(
        byFormat["yyyy-mm-dd hh24:mi:ss.fff"],
        R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)");
    EXPECT_EQ(byFormat["dy, dd mon yyyy"],
              R"(^\w{3},\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+([^\d\s\-\\]*)\s+(\d{4})$)");
    // Compact formats need fixed widths: yyyymmdd wants a two-digit month and day and a century of
    // 19 or 20, which is why "18991230" goes undetected.
    EXPECT_EQ(byFormat["yyyymmdd"], R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)");
    EXPECT_EQ(byFormat["yyyymm"], R"(^(\d{4})(1[0-2]|0[0-9])$)");
    EXPECT_EQ(
        byFormat["yyyy-mm-dd hh24:mi:ssTZR"],
        R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
    // ISODate is only an anchored prefix, so any value starting with it is taken, as "isodate
    // anything" shows below.
    EXPECT_EQ(byFormat["ISODate"], "^ISODATE");
    EXPECT_EQ(byFormat["Excel Time"], R"(^0\.(\d*)$)");
    // One to five digits count as an Excel serial, so "2021" reads as a serial, not a year.
    EXPECT_EQ(byFormat["Excel Date"], R"(^(\d{1,5})$)");
    EXPECT_EQ(byFormat["Excel DateTime"], R"(^(\d{1,5})\.(\d*)$)");
    // Day, month, two-digit year, as the format says.
    EXPECT_EQ(
        byFormat["dd-mm-yy hh24:mi"],
        R"(^([1|2][0-9]|3[0-1]|0?[0-9])-(1[0-2]|0?[0-9])-(\d{2})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)");
}

TEST(DateFormatDetector, DetectsValues) {
    // Quotes and surrounding whitespace are dropped before matching. "03/04/2021" fits both orders
    // and goes to month first; "13/04/2021" can only be day first; "2021-13-01" fails on month 13.
    const TCase cases[] = {
        {"2021-03-15", "yyyy-mm-dd"},
        {"2021-3-5", "yyyy-mm-dd"},
        {"03/04/2021", "mm/dd/yyyy"},
        {"13/04/2021", "dd/mm/yyyy"},
        {"1/2/2021", "mm/dd/yyyy"},
        {"15.03.2021", "dd.mm.yyyy"},
        {"15.03.2021.", "dd.mm.yyyy."},
        {"'2021-03-15 10:20:30'", "yyyy-mm-dd hh24:mi:ss"},
        {"\"2021-03-15 10:20:30\"", "yyyy-mm-dd hh24:mi:ss"},
        {"  2021-03-15 10:20:30\t", "yyyy-mm-dd hh24:mi:ss"},
        {"2021-03-15T10:20:30.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
        {"2021-03-15t10:20:30z", "yyyy-mm-ddThh24:mi:ssZ"},
        {"20210315", "yyyymmdd"},
        {"18991230", "Cannot Detect"},
        {"20210315102030", "yyyymmddhh24miss"},
        {"202103", "yyyymm"},
        {"210315", "yymmdd"},
        {"43831", "Excel Date"},
        {"2021", "Excel Date"},
        {"43831.5", "Excel DateTime"},
        {"0.25", "Excel Time"},
        {"Mon, 15 Mar 2021 10:20:30 +0800", "dy, dd mon yyyy hh24:mi:ss TZR"},
        {"Tue Mar 16 2021 10:20:30 GMT+0800", "dy mon dd yyyy hh24:mi:ss GMTTZR"},
        {"12/31/99 11:59:59 PM", "mm/dd/yy hh:mi:ss AM"},
        {"15-Mar-21", "dd-mon-yy"},
        {"15-mar-21", "dd-mon-yy"},
        {"Mar 15, 2021", "mon dd, yyyy"},
        {"ISODate(\"2021-03-15T10:20:30.123Z\")", "ISODate"},
        {"isodate anything", "ISODate"},
        {"2021/03/04 10:20:30.123", "yyyy.mm.dd hh24:mi:ss.fff"},
        {"2021-03-15 10:20:30+08", "yyyy-mm-dd hh24:mi:ssTZR"},
        {"2021-03-15 10:20:30 UTC", "yyyy-mm-dd hh24:mi:ss UTC"},
        {"2021-02-17 10:20:30.123", "yyyy-mm-dd hh24:mi:ss.fff"},
        {"2021-02-17 10:20:30.123456", "yyyy-mm-dd hh24:mi:ss.ffffff"},
        {"15-03-21 10:20", "dd-mm-yy hh24:mi"},
        {"10:20:30", "hh24:mi:ss"},
        {"abc", "Cannot Detect"},
        {"", "Cannot Detect"},
        {"2021-13-01", "Cannot Detect"},
    };
    TDateFormatDetector d;
    for (const auto& c : cases)
        EXPECT_EQ(d.Detect(c.Input), c.Expected) << "value: " << c.Input;
}

// ----------------------------------------------------------------------------- notations
TEST(PostgresDateFormatParser, ToDBFormat) {
    // Lowercase tokens become uppercase; the T literal is quoted; one to three f become MS, while
    // six or nine become US, since the server keeps microseconds at most. Names with no tokens are
    // only uppercased.
    const TCase cases[] = {
        {"yyyy-mm-dd hh24:mi:ss", "YYYY-MM-DD HH24:MI:SS"},
        {"yyyy-mm-ddThh24:mi:ss.fffTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.MSTZR"},
        {"mm/dd/yyyy hh:mi:ss AM", "MM/DD/YYYY HH:MI:SS AM"},
        {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.US"},
        {"yyyy-mm-dd hh24:mi:ss.fffffffff", "YYYY-MM-DD HH24:MI:SS.US"},
        {"yyyy-mm-dd hh24:mi:ss.f", "YYYY-MM-DD HH24:MI:SS.MS"},
        {"Excel DateTime", "EXCEL DATETIME"},
        {"Cannot Detect", "CANNOT DETECT"},
        {"Auto Detect", "AUTO DETECT"},
        {"ISODate", "ISODATE"},
        // Already in database notation: unchanged, the quoted T is not quoted again.
        {"YYYY-MM-DD\"T\"HH24:MI:SS.MS", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
    };
    TPostgresDateFormatParser p("C");
    for (const auto& c : cases)
        EXPECT_EQ(p.ToDBFormat(c.Input), c.Expected) << c.Input;

    // Only the PostgreSQL parser translates; the base parser returns formats unchanged and keeps a
    // lowercase default.
    TDateFormatParser plain("C");
    EXPECT_EQ(plain.ToDBFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh24:mi:ss.fff");
    EXPECT_EQ(plain.DefaultFormat(), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(p.DefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
}

TEST(PostgresDateFormatParser, UserFormatToDBFormat) {
    // Forms to_timestamp cannot read are replaced by those PrepareValue produces: Excel names
    // become plain date or time notations, TZR is dropped because prepared values lose their zone,
    // ISODATE becomes quoted-T with milliseconds, and both detection choices read the microsecond
    // ISO form.
    const TCase cases[] = {
        {"EXCEL DATE", "YYYY-MM-DD"},
        {"EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS"},
        {"EXCEL TIME", "HH24:MI:SS"},
        {"YYYY-MM-DD HH24:MI:SS TZR", "YYYY-MM-DD HH24:MI:SS"},
        {"YYYY-MM-DD HH24:MI:SSTZR", "YYYY-MM-DD HH24:MI:SS"},
        {"ISODATE", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
        {"DD/MM/YYYY", "DD/MM/YYYY"},
        {"YYYY-MM-DD\"T\"HH24:MI:SS.MSTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
        {"detect per record", "YYYY-MM-DD HH24:MI:SS.US"},
        {"Auto Detect", "YYYY-MM-DD HH24:MI:SS.US"},
    };
    TPostgresDateFormatParser p("C");
    for (const auto& c : cases)
        EXPECT_EQ(p.UserFormatToDBFormat(c.Input), c.Expected) << c.Input;
}

// Choices are Auto Detect, then one entry per DBFormats item, so the count is one more than
// DBFormats.
TEST(PostgresDateFormatParser, FormatChoicesAndDBFormats) {
    TPostgresDateFormatParser p("C");
    const auto& choices = p.FormatChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices[0], "Auto Detect");
    EXPECT_EQ(choices[1], "DD/MON/YYYY:HH24:MI:SS TZR");
    EXPECT_EQ(choices.size(), p.DBFormats().Count() + 1);
    // .f, .ff and .fff share one entry, in the place of the first, holding the last.
    const std::string* ms = p.DBFormats().Find("yyyy-mm-dd hh24:mi:ss.ms");
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(*ms, "yyyy-mm-dd hh24:mi:ss.fff");
    // A missing choice yields choices.size(), so the ordering check below fails rather than passes
    // by chance.
    auto pos = [&](const std::string& s) {
        return std::find(choices.begin(), choices.end(), s) - choices.begin();
    };
    EXPECT_LT(pos("YYYY-MM-DD HH24:MI:SS.MS"), pos("YYYY-MM-DD\"T\"HH24:MI:SS.MS"));
    EXPECT_EQ(std::count(choices.begin(), choices.end(), "YYYY-MM-DD HH24:MI:SS.MS"), 1);

    // A default matcher offers no choices, and Match then returns empty text.
    TDateFormatMatcher none;
    EXPECT_TRUE(none.GetFormatChoices().empty());
    EXPECT_EQ(none.Match("any", 0, {{"2021-03-15"}}), "");
}

// ----------------------------------------------------------------------------- preparing values
TEST(PostgresDateFormatParser, PrepareValueExcelSerials) {
    // Serial 1 is 1899-12-31 and 60 is 1900-02-28. A fraction rounds to the nearest second: .99998
    // of 86400 is 86398.27, giving 23:59:58, while .9999999 is 86399.99, which rounds into the
    // next day. 2958465 is the largest serial accepted, and empty input stays empty.
    const struct {
        const char* Value;
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"43831", "EXCEL DATE", "2020-01-01"},
        {"43831.5", "EXCEL DATETIME", "2020-01-01 12:00:00"},
        {"0.25", "EXCEL TIME", "06:00:00"},
        {"1", "EXCEL DATE", "1899-12-31"},
        {"60", "EXCEL DATE", "1900-02-28"},
        {"43831.99998", "EXCEL DATETIME", "2020-01-01 23:59:58"},
        {"43831.9999999", "EXCEL DATETIME", "2020-01-02 00:00:00"},
        {"2958465", "EXCEL DATE", "9999-12-31"},
        {"", "EXCEL DATE", ""},
    };
    TPostgresDateFormatParser p("C");
    for (const auto& c : cases)
        EXPECT_EQ(p.PrepareValue(c.Value, c.Format), c.Expected) << c.Value;
    // No silent 00:00:00 or 1900 date for a value that is no serial.
    for (const char* bad : {"abc", "-1", "2958466", "1e5", "12:30"})
        EXPECT_THROW(p.PrepareValue(bad, "EXCEL DATETIME"), Exception) << bad;
}

TEST(PostgresDateFormatParser, PrepareValueCommaSerialKeepsItsTime) {
    // Under this locale the comma is the serial's decimal mark, so ",5" still adds 12 hours.
    TPostgresDateFormatParser p("de_DE.UTF-8");
    EXPECT_EQ(p.PrepareValue("43831,5", "EXCEL DATETIME"), "2020-01-01 12:00:00");
}

TEST(PostgresDateFormatParser, NormalizeValue) {
    // Zone offsets and the ISODate wrapper are removed, month names are lowercased, and AM/PM text
    // is left as it is.
    const struct {
        const char* Value;
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"2021-02-17 10:20:30+08:00", "yyyy-mm-dd hh24:mi:ssTZR", "2021-02-17 10:20:30"},
        {"2021-02-17 10:20:30-0500", "yyyy-mm-dd hh24:mi:ssTZR", "2021-02-17 10:20:30"},
        // Without a zone the seconds stay.
        {"2021-02-17 10:20:30", "yyyy-mm-dd hh24:mi:ssTZR", "2021-02-17 10:20:30"},
        {"17/Feb/2021:10:20:30 +0100", "DD/MON/YYYY:HH24:MI:SS TZR", "17/feb/2021:10:20:30"},
        {"Mon Feb 15 10:20:30 +0800 2021", "dy mon dd hh24:mi:ss TZR yyyy", "Mon feb 15 10:20:30 2021"},
        {"Tue Mar 16 2021 10:20:30 GMT+0800", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Tue mar 16 2021 10:20:30"},
        {"ISODate(\"2021-03-15T10:20:30.123Z\")", "ISODATE", "2021-03-15T10:20:30.123"},
        {"ISODate(\"2021-03-15T10:20:30.123+02:00\")", "ISODATE", "2021-03-15T10:20:30.123"},
        {"15-Mar-21", "DD-MON-YY", "15-mar-21"},
        {"03/04/2021 01:02:03 PM", "MM/DD/YYYY HH:MI:SS AM", "03/04/2021 01:02:03 PM"},
    };
    TPostgresDateFormatParser p("C");
    for (const auto& c : cases)
        EXPECT_EQ(p.PrepareValue(c.Value, c.Format), c.Expected) << c.Value;
}

TEST(PostgresDateFormatParser, GermanMonthNames) {
    TPostgresDateFormatParser p("de_DE.UTF-8");
    // RegionalMonths is zero-based, so index 4 is May.
    EXPECT_EQ(p.Translator().RegionalMonths[4], "Mai");
    // German month names are rewritten as lowercase English abbreviations before the server sees
    // them; reading ignores case and still accepts English names.
    EXPECT_EQ(p.PrepareValue("17.Mai.2021", "DD-MON-YY"), "17.may.2021");
    EXPECT_EQ(p.PrepareValue("3 Okt 2021", "dd mon yyyy"), "3 oct 2021");
    EXPECT_EQ(p.ParseDateTime("17 Mär 2021", "dd mon yyyy"), DT(2021, 3, 17));
    EXPECT_EQ(p.ParseDateTime("17 DEZ 2021", "dd mon yyyy"), DT(2021, 12, 17));
    // English names keep working under a German setting.
    EXPECT_EQ(p.ParseDateTime("17 May 2021", "dd mon yyyy"), DT(2021, 5, 17));
}

// Each value is detected on its own and rewritten as yyyy-mm-dd hh24:mi:ss.ffffff, so ".5" becomes
// .500000; a value with no detectable format throws.
TEST(PostgresDateFormatParser, DetectPerRecordHandsOneIsoForm) {
    TPostgresDateFormatParser p("C");
    EXPECT_EQ(p.PrepareValue("15/03/2021", "detect per record"), "2021-03-15 00:00:00.000000");
    EXPECT_EQ(p.PrepareValue("2021-03-15 10:20:30.5", "Detect Per Record"), "2021-03-15 10:20:30.500000");
    EXPECT_EQ(p.UserFormatToDBFormat("detect per record"), "YYYY-MM-DD HH24:MI:SS.US");
    EXPECT_THROW(p.PrepareValue("not a date", "detect per record"), Exception);
}

// ----------------------------------------------------------------------------- reading values
TEST(DateFormatParser, ParseDateTime) {
    // Two-digit years 69 and 70 fall on either side of the window (2069, 1970). Time-only formats
    // get date 1900-01-01; 12 AM is hour 0 and 12 PM hour 12. Fractions scale to microseconds (.12
    // is 120000), and nine digits are cut to six.
    const struct {
        const char* Value;
        const char* Format;
        TDateTime Expected;
    } cases[] = {
        {"03/04/21", "mm/dd/yy", DT(2021, 3, 4)},
        {"03/04/69", "mm/dd/yy", DT(2069, 3, 4)},
        {"03/04/70", "mm/dd/yy", DT(1970, 3, 4)},
        {"12/31/99 11:59:59 PM", "mm/dd/yy hh:mi:ss AM", DT(1999, 12, 31, 23, 59, 59)},
        {"12:30:00 PM", "hh24:mi:ss AM", DT(1900, 1, 1, 12, 30)},
        {"12:10:00 AM", "hh24:mi:ss AM", DT(1900, 1, 1, 0, 10)},
        {"01:10:00 pm", "hh24:mi:ss AM", DT(1900, 1, 1, 13, 10)},
        {"Mar 04 2021 12:06AM", "mon dd yyyy hh:miAM", DT(2021, 3, 4, 0, 6)},
        {"2021-02-17 10:20:30.987654", "yyyy-mm-dd hh24:mi:ss.ffffff", DT(2021, 2, 17, 10, 20, 30, 987654)},
        {"2021-02-17 10:20:30.12", "yyyy-mm-dd hh24:mi:ss.ff", DT(2021, 2, 17, 10, 20, 30, 120000)},
        {"2021-02-17 10:20:30.5", "YYYY-MM-DD HH24:MI:SS.MS", DT(2021, 2, 17, 10, 20, 30, 500000)},
        {"2021-02-17 10:20:30.123456789", "yyyy-mm-dd hh24:mi:ss.fffffffff",
         DT(2021, 2, 17, 10, 20, 30, 123456)},
        {"19850317", "yyyymmdd", DT(1985, 3, 17)},
        {"20210315102030", "YYYYMMDDHH24MISS", DT(2021, 3, 15, 10, 20, 30)},
        {"2021-03-15t10:20:30z", "yyyy-mm-ddThh24:mi:ssZ", DT(2021, 3, 15, 10, 20, 30)},
        {"2021-03-15 10:20:30+08", "yyyy-mm-dd hh24:mi:ssTZR", DT(2021, 3, 15, 10, 20, 30)},
        {"2021-03-15 10:20:30", "yyyy-mm-dd hh24:mi:ssTZR", DT(2021, 3, 15, 10, 20, 30)},
        {"Tue Mar 16 2021 10:20:30 GMT+0800", "dy mon dd yyyy hh24:mi:ss GMTTZR",
         DT(2021, 3, 16, 10, 20, 30)},
        {"15-03-21 10:20", "dd-mm-yy hh24:mi", DT(2021, 3, 15, 10, 20)},
        {"2021/03/04 10:20:30.123", "yyyy.mm.dd hh24:mi:ss.fff", DT(2021, 3, 4, 10, 20, 30, 123000)},
        {"ISODate(\"2021-03-15T10:20:30.123Z\")", "ISODate", DT(2021, 3, 15, 10, 20, 30, 123000)},
        {"43831.5", "Excel DateTime", DT(2020, 1, 1, 12)},
        {"'15.03.2021'", "dd.mm.yyyy", DT(2021, 3, 15)},
        {"15/03/2021 08:09", "DD/MM/YYYY HH24:MI", DT(2021, 3, 15, 8, 9)},
        {"2021-03-15", "auto detect", DT(2021, 3, 15)},
        // A format typed by the user in database notation.
        {"15 03 2021", "DD MM YYYY", DT(2021, 3, 15)},
    };
    // A thrown case is recorded as a failure, and the loop goes on to the other cases.
    TDateFormatParser p("C");
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(p.ParseDateTime(c.Value, c.Format), c.Expected) << c.Value << " / " << c.Format;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Value << " / " << c.Format << ": " << e.what();
        }
    }
}

TEST(DateFormatParser, ParseDateTimeRefusesValuesThatDoNotFit) {
    // Each case must throw rather than fall back to a default date; e.g. 2021-02-29 fails because
    // 2021 is not a leap year.
    const TCase cases[] = {
        {"2021-03-15", "dd/mm/yyyy"},                                   // another format: no 1900-01-01
        {"2021-02-31", "yyyy-mm-dd"},                                   // no such day
        {"2021-02-29", "yyyy-mm-dd"},       {"15-Foo-21", "dd-mon-yy"}, // no such month
        {"April 15, 2021", "mon dd, yyyy"}, // full month names are not abbreviations
        {"24:00:00", "hh24:mi:ss"},         {"", "yyyy-mm-dd"},           {"2021-03-15", "no such format"},
        {"nothing", "detect per record"},   {"ISODate(2021)", "ISODate"},
    };
    TDateFormatParser p("C");
    for (const auto& c : cases)
        EXPECT_THROW(p.ParseDateTime(c.Input, c.Expected), Exception) << c.Input;
    // Pins the exact message, with the value and the format in double quotes.
    try {
        p.ParseDateTime("2021-03-15", "dd/mm/yyyy");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Date value \"2021-03-15\" does not match the format \"dd/mm/yyyy\"");
    }
}

// Every offered format writes a set of date-times and reads them back unchanged.
TEST(PostgresDateFormatParser, EveryFormatChoiceRoundTrips) {
    // Values include microseconds, midnight, an afternoon hour for 12-hour formats, and the years
    // 1970 and 2069 near the two-digit-year limits.
    const TDateTime values[] = {
        DT(1999, 12, 31, 23, 59, 58, 123456), DT(2021, 3, 4, 5, 6, 7, 890000), DT(2000, 1, 1),
        DT(2069, 2, 28, 12, 30, 45, 500000),  DT(1970, 7, 15, 13, 0, 1),
    };
    TPostgresDateFormatParser p("C");
    int checked = 0;
    for (const auto& choice : p.FormatChoices()) {
        if (choice == "Auto Detect") continue;
        // ResolveFormat maps the choice back to a user-notation format, and its tokens decide
        // which parts are compared below.
        std::string f = p.ResolveFormat(choice);
        ASSERT_FALSE(f.empty()) << choice;
        for (const auto& v : values) {
            // Write, read, and write again must give the same text, even for formats that drop
            // parts.
            std::string text = p.FormatDateTime(v, choice);
            TDateTime back;
            try {
                back = p.ParseDateTime(text, choice);
            } catch (const Exception& e) {
                ADD_FAILURE() << choice << ": " << text << ": " << e.what();
                continue;
            }
            EXPECT_EQ(p.FormatDateTime(back, choice), text) << choice;
            // The parts the format carries come back exactly.
            bool excelTime = f == "Excel Time", excel = f.rfind("Excel", 0) == 0;
            if (!excelTime && (f.find("yy") != std::string::npos || excel)) {
                EXPECT_EQ(back.Year, v.Year) << choice << " " << text;
            }
            if (f.find("mm") != std::string::npos || f.find("mon") != std::string::npos) {
                EXPECT_EQ(back.Month, v.Month) << choice;
            }
            if (f.find("dd") != std::string::npos) {
                EXPECT_EQ(back.Day, v.Day) << choice << " " << text;
            }
            // Both Excel formats with a time carry hours without an "hh" token.
            if (f.find("hh") != std::string::npos || f == "Excel DateTime" || excelTime) {
                EXPECT_EQ(back.Hour, v.Hour) << choice << " " << text;
            }
            if (f.find("ss") != std::string::npos) {
                EXPECT_EQ(back.Second, v.Second) << choice;
            }
            // Only six-f formats keep full microseconds; shorter fractions are checked through the
            // text comparison alone.
            if (f.find("ffffff") != std::string::npos) {
                EXPECT_EQ(back.Microsecond, v.Microsecond) << choice;
            }
            ++checked;
        }
    }
    // Failed cases skip the count, so this catches a shrunken choice list or widespread failures:
    // 5 values over more than 70 choices.
    EXPECT_GT(checked, 5 * 70);
}

// ----------------------------------------------------------------------------- sample columns
TEST(DateFormatParser, ColumnDetection) {
    TPostgresDateFormatParser p("C");
    // Column 1 has dates, column 2 ends with "N/A", and column 3 is empty apart from the
    // header-like first row.
    TSampleRows rows = {{"1", "15/03/2021", "", "x"}, {"2", "16/03/2021", "N/A", "y"}, {"3", "", "", "z"}};
    // DetectColumnFormat judges the last non-empty value; ResolveAutoDetect returns database
    // notation and falls back to the default format when nothing is recognised.
    EXPECT_EQ(p.DetectColumnFormat(rows, 1), "dd/mm/yyyy");
    EXPECT_EQ(p.ResolveAutoDetect(rows, 1), "DD/MM/YYYY");
    EXPECT_EQ(p.DetectColumnFormat(rows, 2), "Cannot Detect"); // N/A is the last non-empty value
    EXPECT_EQ(p.ResolveAutoDetect(rows, 2), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(p.DetectColumnFormat(rows, 3), "Cannot Detect");
    EXPECT_EQ(p.ResolveAutoDetect(rows, 3), "YYYY-MM-DD HH24:MI:SS");
    // The last recognised value decides; an unreadable one does not reset the column.
    EXPECT_EQ(p.ResolveAutoDetect({{"15/03/2021"}, {"garbage"}, {"N/A"}}, 0), "DD/MM/YYYY");
    EXPECT_EQ(p.DetectColumnFormat({{"15/03/2021"}, {"garbage"}}, 0), "Cannot Detect");
    // Empty cells are passed over, and "1" is a valid Excel serial.
    EXPECT_EQ(p.DetectColumnFormat({{"1"}, {""}}, 0), "Excel Date");
    // All-empty columns, no rows, or a column past the row's end give the uppercase "CANNOT
    // DETECT", unlike an unrecognised value.
    EXPECT_EQ(p.DetectColumnFormat({{"", ""}, {"", ""}}, 1), "CANNOT DETECT");
    EXPECT_EQ(p.DetectColumnFormat({}, 0), "CANNOT DETECT");
    EXPECT_EQ(p.DetectColumnFormat({{"a"}}, 1), "CANNOT DETECT");
    EXPECT_EQ(p.ResolveAutoDetect({}, 0), "YYYY-MM-DD HH24:MI:SS");
    // A single value resolves to database notation, with the default for unknown text.
    EXPECT_EQ(p.DetectValueFormat("abc"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(p.DetectValueFormat("2021-03-15"), "YYYY-MM-DD");
}

TEST(DateFormatParser, FactoryChoosesByDatabaseKind) {
    // The "PostgreSQL" kind gives the PostgreSQL parser; any other kind, empty included, gives a
    // non-null base parser.
    EXPECT_NE(dynamic_cast<TPostgresDateFormatParser*>(CreateDateFormatParser("PostgreSQL", "C").get()),
              nullptr);
    auto plain = CreateDateFormatParser("", "C");
    EXPECT_EQ(dynamic_cast<TPostgresDateFormatParser*>(plain.get()), nullptr);
    EXPECT_NE(plain, nullptr);
}
