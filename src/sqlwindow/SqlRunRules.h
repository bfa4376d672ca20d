#pragma once
// The decisions of a run of the SQL window, apart from the window: the text to run after the
// DEFINE/&& macros, which path it takes, whether its rows are counted, and the texts it shows.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace quandrel {

struct TRunText {
    QString Sql;       // the text sent to the server (DEFINE lines left out)
    QStringList Asked; // macros without a definition, in the order they were asked for
};

// Applies the DEFINE lines of the text to its &&name references (through the defined-values
// parser), asks for each remaining macro once (ask gets its name; an unanswered one becomes empty),
// and leaves the DEFINE lines out of what runs: the server would reject them.
TRunText ApplyMacros(const QString& text, const std::function<QString(const QString& name)>& ask);

// Record counting for a query: off for "pragma" and for texts containing " pivot".
bool MayCountRecords(const QString& text);
// (now - start) in seconds as a plain decimal with the locale's separator: 47 ms gives "0.047".
QString FormatSeconds(qint64 elapsedMs);
// The status panel after a query: "n record(s)  " when counted, then seconds + " second(s)".
QString QueryStatusText(qint64 recordCount, bool counted, qint64 elapsedMs);
// The first line of a script text, masked and cut, for the debug log (never the whole script).
std::string ScriptLogSummary(const QString& text);

} // namespace quandrel
