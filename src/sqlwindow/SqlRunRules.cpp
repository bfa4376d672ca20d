/*
 * Pure helpers for a run of the SQL window. ApplyMacros turns the editor text into the SQL to send
 * and the list of macros it asked for, and MayCountRecords decides whether a record count is
 * tried. FormatSeconds, QueryStatusText and ScriptLogSummary build the texts that are shown or
 * logged. None of them keeps state between calls.
 */
#include "sqlwindow/SqlRunRules.h"

#include "base/Log.h"
#include "values/DefinedValuesParser.h"

#include <QLocale>
#include <QRegularExpression>
#include <vector>

namespace quandrel {

TRunText ApplyMacros(const QString& text, const std::function<QString(const QString&)>& ask) {
    std::vector<std::string> lines;
    for (const QString& l : text.split('\n'))
        lines.push_back(l.toStdString());
    TDefinedValuesParser parser(lines);
    parser.CollectDefines();
    parser.ApplyDefines();
    QStringList kept;
    for (const auto& l : lines) {
        const QString line = QString::fromStdString(l);
        // Only lines whose trimmed text starts with upper-case DEFINE are dropped; a line "define
        // x = 1" stays in the SQL.
        if (line.trimmed().startsWith("DEFINE")) continue;
        kept << line;
    }
    TRunText out;
    QString sql = kept.join('\n');
    // Macros the DEFINE lines did not set: asked once each, in order of appearance.
    static const QRegularExpression ref(R"(&&(\w+))");
    QStringList names;
    for (auto it = ref.globalMatch(sql); it.hasNext();) {
        const QString n = it.next().captured(1);
        bool known = false;
        for (const QString& k : names)
            known = known || k.compare(n, Qt::CaseInsensitive) == 0;
        if (!known) names << n;
    }
    QStringList values;
    for (const QString& n : names)
        values << (ask ? ask(n) : QString());
    if (!names.isEmpty()) {
        QString result;
        qsizetype pos = 0;
        // A second pass rebuilds the text: the gap before each match is copied and the match is
        // replaced by the answer for its name. Example: "a=&&x" with x answered 5 gives "a=5".
        for (auto it = ref.globalMatch(sql); it.hasNext();) {
            auto m = it.next();
            result += sql.mid(pos, m.capturedStart() - pos);
            for (int i = 0; i < names.size(); ++i)
                if (names[i].compare(m.captured(1), Qt::CaseInsensitive) == 0) result += values[i];
            pos = m.capturedEnd();
        }
        result += sql.mid(pos);
        sql = result;
    }
    out.Sql = sql;
    out.Asked = names;
    return out;
}

bool MayCountRecords(const QString& text) {
    const QString t = text.trimmed().toLower();
    return !t.startsWith("pragma") && !text.toLower().contains(" pivot");
}

QString FormatSeconds(qint64 elapsedMs) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(static_cast<double>(elapsedMs) / 1000.0, 'f', 3);
    // Example: 1500 ms gives "1.500", and chopping zeros gives "1.5"; 2000 ms gives "2.", and the
    // separator is then removed to give "2".
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith(locale.decimalPoint())) s.chop(locale.decimalPoint().size());
    return s;
}

QString QueryStatusText(qint64 recordCount, bool counted, qint64 elapsedMs) {
    QString s;
    if (counted) s = QString::number(recordCount) + " record(s)  ";
    return s + FormatSeconds(elapsedMs) + " second(s)";
}

std::string ScriptLogSummary(const QString& text) {
    const QString trimmed = text.trimmed();
    QString first = trimmed.section('\n', 0, 0).left(80);
    // The marker is added whenever anything was cut, whether later lines or a first line over 80
    // characters; the count is of the whole trimmed text.
    if (first.size() < trimmed.size()) first += " ...";
    return MaskSecrets(first.toStdString()) + " (" + std::to_string(trimmed.size()) + " characters)";
}

} // namespace quandrel
