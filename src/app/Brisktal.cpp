/*
 * Supplies the RDF product's session object factory and runs the window through GuiRunner, raising
 * an error when no window layer has set it.
 */
#include "Brisktal.h"

#include "base/Exception.h"
#include "session/SessionObjectFactory.h"

namespace quandrel {

std::function<int()> TBrisktal::GuiRunner;

std::shared_ptr<TConvertSessionObjectFactory> TBrisktal::CreateSessionObjectFactory() {
    return std::make_shared<TBrisktalSessionObjectFactory>();
}

void TBrisktal::RunGui() {
    if (!GuiRunner)
        throw Exception("This build of quandrel has no main window; run it with arguments (see --help).");
    int rc = GuiRunner();
    // A zero result keeps any earlier ExitStatus.
    if (rc != 0) ExitStatus = rc;
}

} // namespace quandrel
