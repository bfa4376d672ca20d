/*
 * Runs the caller's launch dialog at most once per object, and only while the launch-dialog
 * setting is on.
 */
#include "mainwindow/DialogFactory.h"

#include "base/AppGlobals.h"

namespace quandrel {

bool TDialogFactory::ShowStartDialogOnce(const std::function<void()>& show) {
    if (Shown || !TAppGlobals::ShowLaunchDialog()) return false;
    Shown = true;
    if (show) show();
    return true;
}

} // namespace quandrel
