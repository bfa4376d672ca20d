// Entry point: no argument opens the window, any argument runs the command line (which never
// creates a GUI application, so it works without a display).
#include "app/Quandrel.h"

#ifdef QUANDREL_HAS_GUI
#include "mainwindow/MainForm.h"
#include "gui/WindowHooks.h"
#include "sqlwindow/SqlWindows.h"
#include "wizard/WizardLaunch.h"
#include "wizard/batch/BatchTools.h"
#endif

int main(int argc, char** argv) {
#ifdef QUANDREL_HAS_GUI
    using namespace quandrel;
    // The main window reaches the other windows through these hooks, so its library links neither.
    TWindowHooks& hooks = WindowHooks();
    hooks.CreateSqlForm = &CreateSqlForm;
    hooks.CreateDataViewer = &CreateDataViewer;
    hooks.CreateLogViewer = &CreateLogViewer;
    hooks.RunWizard = &RunWizard;
    hooks.RunSchemaWizard = &RunSchemaWizard;
    hooks.ShowOptions = &ShowOptions;
    hooks.ShowCreateTable = &ShowCreateTable;
    hooks.CreateBatchFile = &CreateBatchFile;
    hooks.ShowTaskList = &ShowTaskList;
    InstallBatchFileDialog();
    TBrisktal::GuiRunner = &RunMainWindow;
#endif
    return quandrel::RunQuandrel(argc, argv);
}
