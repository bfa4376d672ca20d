/*
 * Starts the wizards and dialogs that the main window offers. RunWizard chooses between the schema
 * import wizard and a convert wizard made by NewConvertWizard, and then loads a session or a
 * source file before running it. The other functions each open one dialog.
 */
#include "wizard/WizardLaunch.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "wizard/ConvertWizard.h"
#include "wizard/CreateTableDlg.h"
#include "wizard/OptionDialogs.h"
#include "wizard/WizardMessages.h"
#include "wizard/schema/SchemaWizard.h"

namespace quandrel {

// Checks come in this order: a 1-to-1 tables session goes to the schema wizard; with no session
// and no files, the user picks the source kind, and Cancel ends here; a factory error is shown,
// not thrown. A session file takes precedence over files, and in N-to-1 mode files are not used.
void RunWizard(QWidget* parent, bool nTo1, const QString& sessionFile, const QStringList& files) {
    // A saved schema load opens in the wizard that made it.
    if (!nTo1 && !sessionFile.isEmpty() && TSchemaImportController::IsTablesSession(sessionFile.toStdString())) {
        TSchemaImportWizard wizard(parent);
        if (wizard.LoadSessionFile(sessionFile.toStdString())) wizard.Run();
        return;
    }
    std::string storeType = "File";
    if (!nTo1 && sessionFile.isEmpty() && files.isEmpty()) {
        TSelectSourceFileTypeDlg ask(parent);
        ask.HideFormatChoice();
        ask.exec();
        if (!ask.Confirmed()) return;
        if (ask.GetSourceFrom() == "Url") storeType = "Url";
    }
    std::unique_ptr<TConvertWizard> wizard;
    try {
        wizard = NewConvertWizard(nTo1, parent, storeType);
    } catch (const std::exception& e) {
        TWizardMessages::Show(parent, e.what());
        return;
    }
    if (!sessionFile.isEmpty())
        wizard->LoadSessionFile(sessionFile.toStdString());
    else if (!files.isEmpty() && !nTo1)
        wizard->OpenSourceFile(files.first().toStdString());
    wizard->Run();
}

void RunSchemaWizard(QWidget* parent, const QStringList& files) {
    TSchemaImportWizard wizard(parent);
    if (!files.isEmpty()) wizard.OpenSourceFile(files.first().toStdString());
    wizard.Run();
}

// Returns false without opening the dialog when there is no target or it is not connected.
bool ShowCreateTable(QWidget* parent, const QString& schema) {
    TDBObjectFactory* target = TAppGlobals::TargetDBObjects();
    if (!target || !target->IsConnected()) {
        TWizardMessages::Show(parent, "Not connected to the target database.");
        return false;
    }
    TDestTableCreator creator(target->GetDictionary());
    creator.Schema = schema.toStdString();
    return creator.Execute(parent);
}

void ShowOptions(QWidget* parent) {
    TLoadOptionDlg dlg(parent);
    dlg.exec();
}

} // namespace quandrel
