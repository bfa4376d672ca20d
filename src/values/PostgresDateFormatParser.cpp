/*
 * Adapts the generic date parser to PostgreSQL's to_timestamp: formats in the detector notation
 * are rewritten into to_timestamp patterns, and each value is cleaned before it is handed over.
 * NormalizeValue works on the inherited CurrentValue under ResolvedFormat. It records in
 * MeridianFormats and MonthFormats which formats needed translating, so later values of the same
 * format are translated without testing again. CreateDateFormatParser picks this class by database
 * kind.
 */
#include "values/PostgresDateFormatParser.h"

#include "base/Log.h"
#include "values/Regex.h"
#include "values/ValueText.h"

namespace quandrel {

using namespace valuetext;

std::string TPostgresDateFormatParser::ToDBFormat(const std::string& format) {
    std::string r = format;
    // Runs from the longest run down, so "ffffff" becomes "US" and not "MSMS"; up to three f give
    // MS (milliseconds), four or more give US.
    for (int n = 12; n >= 1; --n)
        r = ReplaceAll(r, std::string(n, 'f'), n < 4 ? "MS" : "US");
    // Lower-cased so the T quoting below skips TZ and Time; the final Upper restores them.
    r = ReplaceAll(r, "TZ", "tz");
    r = ReplaceAll(r, "Time", "time");
    // Formats containing DETECT skip the T quoting.
    if (!Contains(Upper(format), "DETECT")) {
        // The letter T is a literal for the database; one already in double quotes stays as it is,
        // so that a format in database notation passes through unchanged.
        std::string q;
        bool quoted = false;
        for (char c : r) {
            if (c == '"') quoted = !quoted;
            if (c == 'T' && !quoted)
                q += "\"T\"";
            else
                q += c;
        }
        r = q;
    }
    // The whole result is upper-cased, literal text included.
    return Upper(r);
}

std::string TPostgresDateFormatParser::UserFormatToDBFormat(const std::string& format) {
    const std::string lower = Lower(format);
    // "Detect per record" is answered with the ISO format, matching the ISO text that values are
    // given in.
    if (lower == DetectPerRecord || lower == "auto detect") return IsoDBFormat;
    std::string r = format;
    // Excel formats keep their EXCEL words for the replacements below; EXCEL DATETIME is replaced
    // before EXCEL DATE, which would otherwise leave "TIME" behind.
    if (!Contains(Upper(format), "EXCEL")) r = ISODateToDBFormat(format);
    r = ReplaceAll(r, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
    r = ReplaceAll(r, "EXCEL DATE", "YYYY-MM-DD");
    r = ReplaceAll(r, "EXCEL TIME", "HH24:MI:SS");
    // The zone token goes together with its leading blank, because NormalizeValue removes zones
    // from the values as well.
    r = ReplaceAll(r, " TZR", "");
    r = ReplaceAll(r, "TZR", "");
    return r;
}

void TPostgresDateFormatParser::NormalizeValue() {
    const std::string& f = ResolvedFormat;
    std::string v = CurrentValue;

    // Translated when the format has AM and the value holds a regional meridian word, or when an
    // earlier value of this format did.
    if (MeridianFormats.count(f) || (Contains(f, "AM") && FTranslator.HasMeridian(v))) {
        MeridianFormats.insert(f);
        v = FTranslator.TranslateMeridian(v);
    }
    if (MonthFormats.count(f) || (Contains(Upper(f), "MON") && FTranslator.HasRegionalMonth(v))) {
        MonthFormats.insert(f);
        v = FTranslator.TranslateMonths(v);
    }
    if (Contains(f, "ISODate")) {
        // Keeps the text inside ISODate("…"); 9 is the length of the opening ISODate(" part, and a
        // missing closing part keeps the rest of the text.
        auto open = IFind(v, "ISODate(\"");
        if (open != std::string::npos) {
            auto close = v.find("\")", open + 9);
            v = close == std::string::npos ? v.substr(open + 9) : v.substr(open + 9, close - open - 9);
        }
    }
    if (Contains(f, "TZR") || Contains(f, "ISODate")) {
        // Only a signed offset (or Z) is a zone: "10:20:30" in a zone format keeps its seconds.
        auto zone =
            Contains(f, "TZR") ? FindZone(v, f) : std::pair<std::size_t, std::size_t>{std::string::npos, 0};
        if (zone.first != std::string::npos) {
            v.erase(zone.first, zone.second);
            // A zone between blanks leaves one blank.
            if (zone.first > 0 && zone.first < v.size() && v[zone.first - 1] == ' ' && v[zone.first] == ' ')
                v.erase(zone.first, 1);
        } else {
            // Caseless: a trailing offset such as "+02:00", "-5" or "+0530", or a Z right after a
            // digit; hours go up to 24.
            static const TRegex tail(R"([+-](2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$|(?<=\d)Z$)", true);
            TRegexMatch m;
            if (tail.Search(v, &m)) v.erase(m.Groups[0].first, m.Groups[0].second);
        }
        std::string t = TrimRight(v);
        // A trailing GMT or UTC word is cut after any offset is gone, so "12:00 GMT+01" loses
        // both.
        if (EndsWith(Upper(t), "GMT"))
            v = t.substr(0, IFind(t, "GMT"));
        else if (EndsWith(Upper(t), "UTC"))
            v = t.substr(0, IFind(t, "UTC"));
        v = TrimRight(v);
    }
    if (Contains(f, "fffffff")) {
        // The database reads at most six fraction digits (US); the client reading keeps six as well.
        static const TRegex longFraction(R"((\.\d{6})\d+)");
        TRegexMatch m;
        if (longFraction.Search(v, &m))
            v.erase(m.Groups[1].first + m.Groups[1].second, m.Groups[0].second - m.Groups[1].second);
    }
    CurrentValue = v;
}

std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& dbType,
                                                          const std::string& localeName) {
    if (dbType.empty()) return std::make_unique<TDateFormatParser>(localeName);
    if (IContains(dbType, "postgres")) return std::make_unique<TPostgresDateFormatParser>(localeName);
    TLog::GetLogger().Warn("No date format parser for the database kind " + dbType +
                           "; the plain parser is used");
    return std::make_unique<TDateFormatParser>(localeName);
}

} // namespace quandrel
