#pragma once
// Dialogs shown when the main window starts: the launch dialog, once per process.
#include <functional>

class QWidget;

namespace quandrel {

class TDialogFactory {
public:
    // Shows the launch dialog when the setting asks for it and it was not shown yet; the show
    // function runs it. True when it was shown.
    bool ShowStartDialogOnce(const std::function<void()>& show);
    bool StartDialogShown() const { return Shown; }

private:
    bool Shown = false;
};

} // namespace quandrel
