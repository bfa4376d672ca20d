/*
 * Supplies the shared behavior of wizard page controllers: binding a UI package and view, moving
 * values to and from the session model, passing change notices up and validating. SetPackage
 * creates the view and wires its OnChange to ViewChanged, which saves to the model and then
 * notifies. Loading goes parent first, then sub-controllers; saving goes sub-controllers first,
 * then parent. Both turn any error into a logged, generic exception.
 */
#include "wizard/DataConvertController.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "session/DataConvertModel.h"
#include "wizard/WizardMessages.h"

namespace quandrel {

// The message names the dialog by objectName; with no dialog that name is empty.
void TUIPackage::MissingControl(QWidget* dialog, const char* name) {
    const std::string dlg = dialog ? dialog->objectName().toStdString() : std::string();
    throw Exception(std::string("Can not find '") + name + "' in '" + dlg + "'");
}

void CastError(const std::string& base, const std::string& expected, const std::string& actual) {
    throw Exception("Cast Error: " + base + " to " + expected + ", Real type: " + actual);
}

TDataConvertController::~TDataConvertController() = default;

// The base version accepts only a controller without sub-controllers; a controller that has them
// must override it.
void TDataConvertController::InitSubControllers() {
    if (!SubControllers.empty())
        throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

// The view must exist before its OnChange is wired, and sub-controllers are set up last. A
// controller whose CreateView makes no view gets no change wiring.
void TDataConvertController::SetPackage(TUIPackage* package) {
    Package = package;
    CreateView();
    if (View) View->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    InitSubControllers();
}

void TDataConvertController::ViewChanged(QObject* sender) {
    // Called from the controls' signals: an error (a sample that cannot be read, a table that is
    // gone) is shown and the page keeps its state.
    try {
        SaveToModel();
        NotifyChange(sender);
    } catch (const std::exception& e) {
        TWizardMessages::Show(nullptr, e.what());
    }
}

// With no OnChange listener, the model's AfterLoad is skipped as well.
void TDataConvertController::NotifyChange(QObject* sender) {
    if (!OnChange) return;
    if (Model) Model->AfterLoad();
    OnChange(sender);
}

void TDataConvertController::LoadSessionOptions() {
    try {
        LoadFromModel();
        for (auto* c : SubControllers)
            c->LoadSessionOptions();
    } catch (const std::exception& e) {
        // The original error is logged with the class name; callers see only the generic message.
        TLog::GetLogger().Error("Class: " + ClassName() + ".LoadSessionOptions, " + e.what());
        throw Exception("Can not load session");
    }
}

void TDataConvertController::SaveSessionOptions() {
    try {
        for (auto* c : SubControllers)
            c->SaveSessionOptions();
        SaveToModel();
    } catch (const std::exception& e) {
        TLog::GetLogger().Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.what());
        throw Exception("Can not save session");
    }
}

// Checks the view, then this controller, then each sub-controller depth-first, stopping at the
// first failure.
bool TDataConvertController::ValidateAll() {
    if (View && !View->Validate()) return false;
    if (!Validate()) return false;
    for (auto* c : SubControllers)
        if (!c->ValidateAll()) return false;
    return true;
}

// Notifies with a null sender, since the change comes from no control.
void TDataConvertController::Commit() {
    SaveSessionOptions();
    NotifyChange(nullptr);
}

} // namespace quandrel
