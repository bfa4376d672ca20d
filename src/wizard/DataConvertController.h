#pragma once
// Controllers move values between a page's view and one options model of the session; a
// controller may hold sub-controllers whose changes it passes on. UI packages find a page's
// controls on a dialog by objectName.
#include "wizard/DataConvertView.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TDataConvertModel;

class TUIPackage {
public:
    virtual ~TUIPackage() = default;
    // Looks the page's controls up on the dialog and keeps them.
    virtual void Bind(QWidget* dialog) = 0;
    virtual std::string ClassName() const = 0;

protected:
    // A required control that is missing raises "Can not find '<name>' in '<dialog>'"; an optional
    // one is none.
    template <class T> static T* Find(QWidget* dialog, const char* name, bool required = true) {
        T* w = dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!w && required) MissingControl(dialog, name);
        return w;
    }
    [[noreturn]] static void MissingControl(QWidget* dialog, const char* name);
};

// A package bound to one part of a dialog.
class TPartUIPackage : public TUIPackage {};

class TDataConvertController : public QObject {
    Q_OBJECT
public:
    TDataConvertController() = default;
    ~TDataConvertController() override;

    std::function<void(QObject* sender)> OnChange;

    // Slots in order.
    virtual void SaveToModel() {}
    virtual void LoadFromModel() {}
    virtual void CreateView() {}
    virtual void InitSubControllers();
    virtual bool Validate() { return true; }
    virtual void SetModel(TDataConvertModel* model) { Model = model; }

    void SetPackage(TUIPackage* package);
    void ViewChanged(QObject* sender);
    void NotifyChange(QObject* sender);
    void LoadSessionOptions();
    void SaveSessionOptions();
    bool ValidateAll();
    void Commit();

    TUIPackage* GetPackage() const { return Package; }
    TDataConvertModel* GetModel() const { return Model; }
    TDataConvertView* GetView() const { return View.get(); }
    virtual std::string ClassName() const { return metaObject()->className(); }

protected:
    TUIPackage* Package = nullptr;
    TDataConvertModel* Model = nullptr; // not owned
    std::unique_ptr<TDataConvertView> View;
    std::vector<TDataConvertController*> SubControllers; // owned by the derived controller
};

// A step that has nothing to show or store in this product (item map, preview).
class TNullController : public TDataConvertController {
    Q_OBJECT
};

// Raises "Cast Error: <base> to <expected>, Real type: <actual>" when the package is not of the class.
template <class T> T* PackageAs(TUIPackage* package, const char* base, const char* expected);

[[noreturn]] void CastError(const std::string& base, const std::string& expected, const std::string& actual);

template <class T> T* PackageAs(TUIPackage* package, const char* base, const char* expected) {
    auto* p = dynamic_cast<T*>(package);
    if (!p) CastError(base, expected, package ? package->ClassName() : "nil");
    return p;
}

} // namespace quandrel
