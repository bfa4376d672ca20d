#pragma once
// Adds the process-wide conversion tuning: the progress step cap.
#include "app/App.h"
#include "base/AppGlobals.h"

namespace quandrel {

class TDataApp : public TApp {
public:
    void Initialize() override { TAppGlobals::SetProgressStepCap(1000); }
};

} // namespace quandrel
