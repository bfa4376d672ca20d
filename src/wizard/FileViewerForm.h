#pragma once
// A read-only window showing a text file, coloured by its extension (the "View" of a script run).
#include <QDialog>
#include <string>

namespace quandrel {

class TFileViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileViewerForm(QWidget* parent = nullptr);
    void LoadFile(const std::string& path);
    static void ShowFile(const std::string& path);
};

} // namespace quandrel
