#pragma once
// The recently opened or saved SQL files: at most 10, newest first, in the user settings under
// "Software\Zentrilo\Quandrel\SqlFileList".
#include <QString>
#include <QStringList>

namespace quandrel {

class TSqlMruList {
public:
    static constexpr int Capacity = 10;
    void AddFile(const QString& path);
    QStringList Files() const;
};

} // namespace quandrel
