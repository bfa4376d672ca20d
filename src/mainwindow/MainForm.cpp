#include "MainForm.h"

#include "app/App.h"
#include "base/AppGlobals.h"

#include <QApplication>
#include <QMdiArea>
#include <QMessageBox>

namespace quandrel {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Quandrel");
    setCentralWidget(new QMdiArea(this));
    resize(1024, 720);
}

int RunMainWindow() {
    static int argc = 1;
    static char name[] = "quandrel";
    static char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Quandrel");
    QApplication::setApplicationDisplayName("Quandrel");
    TApp::ErrorDialog = [](const std::string& message) {
        QMessageBox::critical(QApplication::activeWindow(), "Quandrel", QString::fromStdString(message));
    };
    TAppGlobals::SetProcessMessages([] { QApplication::processEvents(); });
    TMainForm form;
    form.show();
    int rc = qapp.exec();
    TAppGlobals::SetProcessMessages(nullptr);
    TApp::ErrorDialog = nullptr;
    return rc;
}

} // namespace quandrel
