#pragma once
// The RDF product family: RDF files as source (no source database), the window run.
#include "app/DBConvertApp.h"

#include <functional>

namespace quandrel {

class TBrisktal : public TDBConvertApp {
public:
    void ResolveSourceKind() override { SourceKind.clear(); }
    std::shared_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() override;
    // Runs the main window until it closes, through GuiRunner (set by the program when it links the GUI).
    void RunGui() override;

    // Creates the GUI toolkit's application titled "Quandrel", shows the main window and runs its loop;
    // returns the loop's result.
    static std::function<int()> GuiRunner;
};

} // namespace quandrel
