#include "sqlwindow/SqlMruList.h"

#include "base/Log.h"
#include "base/Settings.h"

namespace quandrel {

namespace {
const char* const Key = "Software\\Zentrilo\\Quandrel";
const char* const ListName = "SqlFileList";
} // namespace

void TSqlMruList::AddFile(const QString& path) {
    try {
        TSettings::CurrentUser().AddMruItem(Key, ListName, path.toStdString(), Capacity);
    } catch (const std::exception& e) {
        // A settings file that cannot be written costs the list entry, not the save.
        TLog::GetLogger().Warn(std::string("TSqlMruList.AddFile ") + e.what());
    }
}

QStringList TSqlMruList::Files() const {
    QStringList out;
    for (const auto& f : TSettings::CurrentUser().ReadMruList(Key, ListName))
        out << QString::fromStdString(f);
    return out;
}

} // namespace quandrel
