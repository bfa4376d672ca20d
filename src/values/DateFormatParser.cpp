/*
 * Reads and writes date values in a named format. TFormatList keeps name/value pairs in insertion
 * order with case-insensitive lookup. TDateFormatParser wraps a TDateFormatDetector: it maps
 * detector formats to patterns, lazily builds the database-notation list and the choice list, and
 * resolves a requested format (detector notation, database notation, or the words for per-value
 * detection) to detector notation. It then parses a value through regex capture groups or writes a
 * TDateTime token by token. InitFormats, PrepareSpecialValue and NormalizeValue do nothing here,
 * and ToDBFormat and UserFormatToDBFormat return their input; EnsureLists and PrepareValue call
 * them at fixed points.
 */
#include "values/DateFormatParser.h"

#include "base/Exception.h"
#include "values/DatePattern.h"
#include "values/NumberFormatParser.h"
#include "values/Regex.h"
#include "values/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quandrel {

using namespace valuetext;
using datepattern::TPart;

// ---------------------------------------------------------------------------------------------
void TFormatList::Set(const std::string& name, const std::string& value) {
    // Keys are lower-cased, so names differing only in case are one entry: a second Set replaces
    // the value but keeps the first spelling and position.
    auto key = Lower(name);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
        FItems[it->second].second = value;
        return;
    }
    // The index stores the item's position, which stays correct because items are only ever
    // appended.
    FIndex.emplace(key, FItems.size());
    FItems.emplace_back(name, value);
}

const std::string* TFormatList::Find(const std::string& name) const {
    auto it = FIndex.find(Lower(name));
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
}

// ---------------------------------------------------------------------------------------------
struct TDateFormatParser::TReader {
    // A compiled reader for one format: Groups[g] names the date part that capture group g + 1
    // holds.
    TRegex Regex;
    std::vector<TPart> Groups;
};

TDateFormatParser::TDateFormatParser(const std::string& localeName)
    : FTranslator(localeName), FDecimalSeparator(RegionalDecimalSeparator(localeName)) {
    FGroupTokens = {
        {R"((\d{4}))", "YEAR_4_REG"},
        {R"((\d{2}))", "YEAR_2_REG"},
        {R"((1[0-2]|0?[0-9]))", "MONTH_D_REG"},
        {R"((1[0-2]|0[0-9]))", "MONTH_D_2_REG"},
        {R"(([^\d\s\-\\]*))", "MONTH_W_REG"},
        {R"(([1|2][0-9]|3[0-1]|0?[0-9]))", "DAY_REG"},
        {R"(([1|2][0-9]|3[0-1]|0[0-9]))", "DAY_2_REG"},
        {R"((2[0-4]|1[0-9]|0?[0-9]))", "HOUR_REG"},
        {R"(([0-5]?[0-9]))", "MINUTE_REG"},
        {R"((0?[0-9]|[1-5][0-9]))", "SECOND_REG"},
        {R"((\d{3}))", "F3_REG"},
        {R"((\d{6}))", "F6_REG"},
        {R"((\d{7}))", "F7_REG"},
        {R"((\d{9}))", "F9_REG"},
    };
    // Lets ResolveFormat recognise a format that is already in detector notation.
    for (const auto& entry : FDetector.FormatTable())
        FFormatPatterns[entry.Format] = entry.Pattern;
}

TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::InitFormats() {}
void TDateFormatParser::PrepareSpecialValue() {}
void TDateFormatParser::NormalizeValue() {}
std::string TDateFormatParser::ToDBFormat(const std::string& format) {
    return format;
}
std::string TDateFormatParser::UserFormatToDBFormat(const std::string& format) {
    return format;
}

// A value the detector cannot read gets the default format instead of the CannotDetect text; Upper
// makes the comparison ignore case.
std::string TDateFormatParser::DetectValueFormat(const std::string& value) {
    std::string r = ToDBFormat(Detect(value));
    if (Upper(r) == CannotDetectUpper) r = DefaultFormat();
    return r;
}

void TDateFormatParser::EnsureLists() {
    // The flag is set before the virtual InitFormats runs, so a derived InitFormats that calls
    // DBFormats or FormatChoices does not start the build again.
    if (FListsBuilt) return;
    FListsBuilt = true;
    // Keys are database notation, values detector notation; two detector formats whose database
    // forms differ only in case leave the later detector format under the first key.
    for (const auto& entry : FDetector.FormatTable())
        FDBFormats.Set(ToDBFormat(entry.Format), entry.Format);
    InitFormats();
    // Choices are AutoDetect followed by every database format in list order, including any that
    // InitFormats added.
    FFormatChoices.clear();
    FFormatChoices.push_back(AutoDetect);
    for (const auto& item : FDBFormats.Items())
        FFormatChoices.push_back(item.first);
}

const TFormatList& TDateFormatParser::DBFormats() {
    EnsureLists();
    return FDBFormats;
}

const std::vector<std::string>& TDateFormatParser::FormatChoices() {
    EnsureLists();
    return FFormatChoices;
}

std::string TDateFormatParser::DefaultFormat() {
    return ToDBFormat("yyyy-mm-dd hh24:mi:ss");
}

void TDateFormatParser::ClearCaches() {
    MonthFormats.clear();
    MeridianFormats.clear();
}

// Every detection first empties MonthFormats and MeridianFormats.
std::string TDateFormatParser::Detect(const std::string& value) {
    ClearCaches();
    return FDetector.Detect(value);
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& sample, int column) {
    std::string r = CannotDetectUpper;
    // A negative column, an empty sample or a column beyond the first row gives CannotDetectUpper.
    // Otherwise the result is the detection of the last non-empty value in the column, even when
    // that value cannot be detected; rows too short for the column are skipped.
    if (column < 0 || sample.empty() || static_cast<int>(sample[0].size()) <= column) return r;
    for (const auto& row : sample)
        if (column < static_cast<int>(row.size()) && !row[column].empty()) r = Detect(row[column]);
    return r;
}

std::string TDateFormatParser::ResolveAutoDetect(const TSampleRows& sample, int column) {
    std::string r = DefaultFormat();
    // Unlike DetectColumnFormat, empty and N/A values are skipped and an undetectable value keeps
    // the earlier result, so the last detectable value decides; with none, the default format is
    // returned.
    if (column < 0 || sample.empty() || static_cast<int>(sample[0].size()) <= column) return r;
    for (const auto& row : sample) {
        if (column >= static_cast<int>(row.size())) continue;
        const std::string& v = row[column];
        if (v.empty() || Upper(v) == "N/A") continue;
        // An unrecognised value does not undo the format its column has shown so far.
        std::string detected = Detect(v);
        if (detected != TDateFormatDetector::CannotDetect) r = detected;
    }
    if (Upper(r) == CannotDetectUpper) r = DefaultFormat();
    // DefaultFormat already applies ToDBFormat, so only a detected format still needs converting.
    if (r != DefaultFormat()) r = ToDBFormat(r);
    return r;
}

std::string TDateFormatParser::ISODateToDBFormat(const std::string& format) {
    std::string r = format;
    // Any format containing ISODate, ignoring case, is replaced by one fixed detector format
    // before conversion.
    if (Contains(Upper(format), "ISODATE")) r = "yyyy-mm-ddThh24:mi:ss.fffTZR";
    return ToDBFormat(r);
}

// ---------------------------------------------------------------------------------------------
namespace {

// Database notation back to the detector notation, for formats the user typed in.
std::string FromDBNotation(const std::string& format) {
    // Works on the upper-cased text. Where one token is a prefix of another, the longer one is
    // tested first (YYYY before YY, HH24 and HH12 before HH). Any other character is copied in
    // upper case. Example: YYYY-MM-DD"T"HH24:MI:SS.MS becomes yyyy-mm-ddThh24:mi:ss.fff. PM is
    // written as AM.
    std::string u = Upper(format);
    std::string r;
    for (std::size_t i = 0; i < u.size();) {
        auto at = [&](const char* t) { return u.compare(i, std::char_traits<char>::length(t), t) == 0; };
        if (at("\"T\"")) {
            r += 'T';
            i += 3;
        } else if (at("YYYY")) {
            r += "yyyy";
            i += 4;
        } else if (at("YY")) {
            r += "yy";
            i += 2;
        } else if (at("MON")) {
            r += "mon";
            i += 3;
        } else if (at("MM")) {
            r += "mm";
            i += 2;
        } else if (at("MI")) {
            r += "mi";
            i += 2;
        } else if (at("MS")) {
            r += "fff";
            i += 2;
        } else if (at("US")) {
            r += "ffffff";
            i += 2;
        } else if (at("DD")) {
            r += "dd";
            i += 2;
        } else if (at("DY")) {
            r += "dy";
            i += 2;
        } else if (at("HH24")) {
            r += "hh24";
            i += 4;
        } else if (at("HH12")) {
            r += "hh";
            i += 4;
        } else if (at("HH")) {
            r += "hh";
            i += 2;
        } else if (at("SS")) {
            r += "ss";
            i += 2;
        } else if (at("AM") || at("PM")) {
            r += "AM";
            i += 2;
        } else if (at("TZR")) {
            r += "TZR";
            i += 3;
        } else {
            r += u[i];
            ++i;
        }
    }
    return r;
}

// The first regional separator becomes '.' only when the value has no '.', so 45366,5 reads as
// 45366.5 with a comma separator. The regex then allows one to seven integer digits and an
// optional fraction, rejecting signs and exponents before from_chars runs.
bool ParseSerial(const std::string& text, char decimalSeparator, double& x) {
    std::string v = Trim(text);
    if (decimalSeparator != '.' && v.find('.') == std::string::npos) {
        auto pos = v.find(decimalSeparator);
        if (pos != std::string::npos) v[pos] = '.';
    }
    static const TRegex serial(R"(^\d{1,7}(\.\d*)?$)");
    if (!serial.Search(v)) return false;
    auto res = std::from_chars(v.data(), v.data() + v.size(), x);
    return res.ec == std::errc() && res.ptr == v.data() + v.size();
}

constexpr std::int64_t ExcelEpochDays = -25569; // 1899-12-30 counted from 1970-01-01
constexpr double ExcelMaxSerial = 2958466.0;    // first day after 9999-12-31

// The value of an all-digit string, or -1 for an empty string or any other character. The n >
// 100000 check is made before each digit is added, so a string that passes 100000 before its last
// digit, such as 1234567, gives -1 instead of growing toward int overflow.
int Digits(const std::string& s) {
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9' || n > 100000) return -1;
        n = n * 10 + (c - '0');
    }
    return s.empty() ? -1 : n;
}

} // namespace

// The integer part counts days from the spreadsheet epoch, and the fraction the time of day
// rounded to whole seconds. Below 1 only hh:mm:ss is written (0.5 gives 12:00:00), a whole number
// gives the date only, and anything else gives date and time.
std::string TDateFormatParser::ExcelSerialToText(const std::string& value) {
    double x = 0;
    if (!ParseSerial(value, FDecimalSeparator, x) || x >= ExcelMaxSerial)
        throw Exception("\"" + value + "\" is not a valid spreadsheet date serial number");
    auto days = static_cast<std::int64_t>(std::floor(x));
    auto seconds = static_cast<std::int64_t>(std::llround((x - static_cast<double>(days)) * 86400.0));
    // hasTime is decided before the carry below, so 45000.999999 (86399.91 s, rounded to 86400)
    // moves to the next day and still prints 00:00:00.
    const bool hasTime = x < 1 || x != static_cast<double>(days);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Adding ExcelEpochDays turns the serial into days since 1970-01-01: serial 25569 gives day 0.
    TDateTime d = TDateTime::FromDays(days + ExcelEpochDays);
    char buf[64];
    int hh = static_cast<int>(seconds / 3600), mi = static_cast<int>(seconds / 60 % 60),
        ss = static_cast<int>(seconds % 60);
    if (x < 1)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mi, ss);
    else if (hasTime)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, hh, mi, ss);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return buf;
}

// CurrentValue is set before the empty check, so it follows even an empty value; an empty value
// returns before RequestedFormat and ResolvedFormat change, so those keep the previous value's
// state.
std::string TDateFormatParser::PrepareValue(const std::string& value, const std::string& format) {
    CurrentValue = value;
    if (value.empty()) return value;
    RequestedFormat = format;
    const std::string lower = Lower(format);
    if (lower == DetectPerRecord || lower == "auto detect") {
        // Each value carries its own format: read it here and hand the database one fixed form
        // (UserFormatToDBFormat answers the matching format for these words).
        ResolvedFormat = Detect(value);
        // The result is ISO text whatever format the value itself was written in.
        CurrentValue = ParseDateTime(value, ResolvedFormat).ToIsoText();
        return CurrentValue;
    }
    // A database-notation name maps back to its detector format; any other name is kept as given.
    if (const std::string* f = DBFormats().Find(format))
        ResolvedFormat = *f;
    else
        ResolvedFormat = format;
    // A spreadsheet serial is rewritten as date/time text before the hooks run.
    if (datepattern::IsExcelFormat(ResolvedFormat)) CurrentValue = ExcelSerialToText(value);
    // The hooks run in this order and may rewrite CurrentValue.
    PrepareSpecialValue();
    NormalizeValue();
    return CurrentValue;
}

// Tried in order: a detector format as given, a database-notation name (ignoring case), then
// FromDBNotation's conversion if it is known or builds. For example, DD.MM.YYYY HH24:MI becomes
// dd.mm.yyyy hh24:mi when Build accepts it. "" means unknown, and both ParseDateTime and
// FormatDateTime throw on it.
std::string TDateFormatParser::ResolveFormat(const std::string& format) {
    if (FFormatPatterns.count(format)) return format;
    if (const std::string* f = DBFormats().Find(format)) return *f;
    std::string own = FromDBNotation(format);
    if (FFormatPatterns.count(own) || datepattern::Build(own, true)) return own;
    return "";
}

// One reader per detector format is cached, including a null entry for a format that does not
// build, so a failed format is not built again. At 512 entries the whole cache is dropped; the
// returned pointer stays valid only until then.
const TDateFormatParser::TReader* TDateFormatParser::ReaderFor(const std::string& detectorFormat) {
    auto it = FReaders.find(detectorFormat);
    if (it != FReaders.end()) return it->second.get();
    // Formats typed by users could otherwise grow the cache without bound.
    if (FReaders.size() >= 512) FReaders.clear();
    auto built = datepattern::Build(detectorFormat, true);
    std::shared_ptr<TReader> reader;
    if (built) reader = std::make_shared<TReader>(TReader{TRegex(built->Pattern), built->Groups});
    FReaders[detectorFormat] = reader;
    return reader.get();
}

// Gives the span that the match records for the time-zone group, or npos and 0 when the format
// does not build, the value does not match, or no zone group took part.
std::pair<std::size_t, std::size_t> TDateFormatParser::FindZone(const std::string& value,
                                                                const std::string& format) {
    const TReader* reader = ReaderFor(format);
    if (!reader) return {std::string::npos, 0};
    // Upper-casing keeps byte offsets, so the span applies to the value as given.
    std::string v = Upper(value);
    TRegexMatch m;
    if (!reader->Regex.Search(v, &m)) return {std::string::npos, 0};
    // Reader group g is capture g + 1, because capture 0 is the whole match.
    for (std::size_t g = 0; g < reader->Groups.size(); ++g)
        if (reader->Groups[g] == TPart::Zone && m.Has(static_cast<int>(g) + 1)) return m.Groups[g + 1];
    return {std::string::npos, 0};
}

// The detector format is settled first: detected per value for the per-record words, otherwise
// resolved. Parsing then takes one of three paths: spreadsheet serial, ISODate wrapper, or the
// general regex reader.
TDateTime TDateFormatParser::ParseDateTime(const std::string& value, const std::string& format) {
    std::string f;
    const std::string lower = Lower(format);
    if (lower == DetectPerRecord || lower == "auto detect") {
        f = Detect(value);
        if (f == TDateFormatDetector::CannotDetect)
            throw Exception("Cannot detect the date format of \"" + value + "\"");
    } else {
        f = ResolveFormat(format);
        if (f.empty()) throw Exception("Unknown date format \"" + format + "\"");
    }

    // The serial is rendered as text and read back. Eight characters means hh:mm:ss only, which
    // leaves the date at 1900-01-01; otherwise sscanf reads the date, and a date-only text leaves
    // the time at zero.
    if (datepattern::IsExcelFormat(f)) {
        std::string text = ExcelSerialToText(value);
        TDateTime r;
        int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0;
        if (text.size() == 8)
            std::sscanf(text.c_str(), "%d:%d:%d", &h, &mi, &s);
        else
            std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        r.Year = y;
        r.Month = mo;
        r.Day = d;
        r.Hour = h;
        r.Minute = mi;
        r.Second = s;
        return r;
    }

    // Regional AM/PM designators are translated only where the format has a marker: short
    // designators of some settings would otherwise hit month names.
    std::string v = Trim(value);
    if (Contains(f, "AM")) v = FTranslator.TranslateMeridian(v);
    // Takes the text between ISODate(" and the next "), searched on an upper-cased copy whose
    // offsets match v, then detects that text's own format and parses it recursively; an inner
    // ISODate is rejected, so the recursion ends after one level.
    if (f == "ISODate") {
        std::string u = Upper(v);
        auto open = u.find("ISODATE(\"");
        auto close = open == std::string::npos ? open : u.find("\")", open + 9);
        if (close == std::string::npos)
            throw Exception("Date value \"" + value + "\" does not match the format \"ISODate\"");
        std::string inner = v.substr(open + 9, close - open - 9);
        std::string innerFormat = FDetector.Detect(inner);
        if (innerFormat == TDateFormatDetector::CannotDetect || innerFormat == "ISODate")
            throw Exception("Date value \"" + value + "\" does not match the format \"ISODate\"");
        return ParseDateTime(inner, innerFormat);
    }

    const TReader* reader = ReaderFor(f);
    if (!reader) throw Exception("Unknown date format \"" + format + "\"");
    // The value is prepared exactly as detection prepares it, so a pattern that detects a value
    // also reads it, and month words and meridians reach the groups in upper case.
    std::string prepared = TDateFormatDetector::PrepareValue(v);
    TRegexMatch m;
    if (!reader->Regex.Search(prepared, &m))
        throw Exception("Date value \"" + value + "\" does not match the format \"" + format + "\"");

    TDateTime r;
    int century = -1, year2 = -1;
    // Only the first hour group and the first minute group are used when a pattern captures either
    // more than once.
    bool hourSeen = false, minuteSeen = false;
    std::string meridian;
    auto invalid = [&] {
        return Exception("Invalid date \"" + value + "\" for the format \"" + format + "\"");
    };
    for (std::size_t g = 0; g < reader->Groups.size(); ++g) {
        int index = static_cast<int>(g) + 1;
        if (!m.Has(index)) continue;
        // Digits gives -1 for empty or non-numeric text, and that -1 is stored in the part.
        std::string text = Trim(m.Text(index));
        switch (reader->Groups[g]) {
        case TPart::Century:
            century = Digits(text);
            break;
        case TPart::Year4:
            r.Year = Digits(text);
            break;
        case TPart::Year2:
            year2 = Digits(text);
            break;
        case TPart::Month:
            r.Month = Digits(text);
            break;
        case TPart::MonthWord:
            r.Month = FTranslator.MonthNumber(text);
            if (r.Month == 0) throw invalid();
            break;
        case TPart::Day:
            r.Day = Digits(text);
            break;
        case TPart::Hour:
            if (!hourSeen) r.Hour = Digits(text);
            hourSeen = true;
            break;
        case TPart::Minute:
            if (!minuteSeen) r.Minute = Digits(text);
            minuteSeen = true;
            break;
        case TPart::Second:
            r.Second = Digits(text);
            break;
        // Cut or padded to six digits, i.e. microseconds: .5 becomes 500000, .1234567 becomes
        // 123456.
        case TPart::Fraction: {
            std::string digits = text.substr(0, 6);
            while (digits.size() < 6)
                digits += '0';
            r.Microsecond = Digits(digits);
            break;
        }
        case TPart::Meridian:
            meridian = Upper(text);
            break;
        default:
            break;
        }
    }
    // A two-digit year takes the century group when there is one; otherwise 21 gives 2021 and 85
    // gives 1985.
    if (year2 >= 0) {
        if (century >= 0)
            r.Year = century * 100 + year2;
        else
            r.Year = year2 < 70 ? 2000 + year2 : 1900 + year2; // the database's rule for YY
    }
    // 12 PM stays 12 and 12 AM becomes 0; hours outside 1 to 12 are left as read.
    if (meridian == "PM" && r.Hour >= 1 && r.Hour <= 11)
        r.Hour += 12;
    else if (meridian == "AM" && r.Hour == 12)
        r.Hour = 0;
    // Range checks are left to IsValid, after the year and meridian corrections.
    if (!r.IsValid()) throw invalid();
    return r;
}

// Resolves the format as ParseDateTime does, but without the per-record words. Tokens are then
// written longest first, in the same manner as FromDBNotation.
std::string TDateFormatParser::FormatDateTime(const TDateTime& value, const std::string& format) {
    std::string f = ResolveFormat(format);
    if (f.empty()) throw Exception("Unknown date format \"" + format + "\"");
    char buf[64];
    if (datepattern::IsExcelFormat(f)) {
        // Microseconds are dropped. Excel Date returns the day number alone. The others print ten
        // decimals, drop the leading "0." and all trailing zeros but one: noon gives 0.5 for Excel
        // Time, and midnight gives the day number followed by .0.
        double dayPart = (value.Hour * 3600 + value.Minute * 60 + value.Second) / 86400.0;
        std::int64_t days = value.ToDays() - ExcelEpochDays;
        if (f == "Excel Date") return std::to_string(days);
        std::snprintf(buf, sizeof buf, "%.10f", dayPart);
        std::string frac = std::string(buf).substr(2);
        while (frac.size() > 1 && frac.back() == '0')
            frac.pop_back();
        return (f == "Excel Time" ? std::string("0") : std::to_string(days)) + "." + frac;
    }
    // Written through the fixed format, with the Z copied as a literal.
    if (f == "ISODate") return "ISODate(\"" + FormatDateTime(value, "yyyy-mm-ddThh24:mi:ss.fffZ") + "\")";

    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string r;
    auto num = [&](int n, int width) {
        std::snprintf(buf, sizeof buf, "%0*d", width, n);
        r += buf;
    };
    for (std::size_t i = 0; i < f.size();) {
        auto at = [&](const char* t) { return f.compare(i, std::char_traits<char>::length(t), t) == 0; };
        if (at("yyyy")) {
            num(value.Year, 4);
            i += 4;
        } else if (at("yy")) {
            num(value.Year % 100, 2);
            i += 2;
        } else if (at("mon")) {
            // The first letter is raised by ASCII arithmetic, which needs a lower-case name; Month
            // must be 1 to 12 to index the table.
            std::string m = TDateLocaleTranslator::EnglishMonths[value.Month - 1];
            m[0] = static_cast<char>(m[0] - 'a' + 'A');
            r += m;
            i += 3;
        } else if (at("mm")) {
            num(value.Month, 2);
            i += 2;
        } else if (at("mi")) {
            num(value.Minute, 2);
            i += 2;
        } else if (at("dd")) {
            num(value.Day, 2);
            i += 2;
        } else if (at("dy")) {
            r += days[value.DayOfWeek()];
            i += 2;
        } else if (at("hh24") && !Contains(f, "AM")) {
            num(value.Hour, 2);
            i += 4;
        } else if (at("hh24")) {
            num(value.Hour % 12 == 0 ? 12 : value.Hour % 12, 2);
            i += 4;
        } // a marker follows
        else if (at("hh")) {
            num(value.Hour % 12 == 0 ? 12 : value.Hour % 12, 2);
            i += 2;
        } else if (at("ss")) {
            num(value.Second, 2);
            i += 2;
        } else if (f[i] == 'f') {
            std::size_t n = 0;
            while (i + n < f.size() && f[i + n] == 'f')
                ++n;
            std::snprintf(buf, sizeof buf, "%06d000", value.Microsecond);
            r += std::string(buf).substr(0, n);
            i += n;
        } else if (at("AM")) {
            // AM before noon, PM from 12:00 on.
            r += value.Hour < 12 ? "AM" : "PM";
            i += 2;
        } else if (at("TZR")) {
            // TZR always writes +00:00.
            r += "+00:00";
            i += 3;
        } else {
            r += f[i];
            ++i;
        }
    }
    return r;
}

} // namespace quandrel
