#pragma once
// The concrete product: PostgreSQL as target, RDF files as source.
#include "app/Brisktal.h"

namespace quandrel {

class TQuandrel : public TBrisktal {
public:
    // Creates the single instance on first call, then returns it. When creation fails the error is
    // reported (standard error on the command line, the error dialog otherwise) and none is returned.
    static TQuandrel* Instance();

protected:
    TQuandrel() = default;
};

// Module start-up, run once before the application object exists: the "Global" memory log, settings
// read at start, the class registrations of every subsystem.
void RunModuleStartup();
// The "Global" logger's recent-log memory (debug and above, 524,288 characters).
TMemoryLogAppender& GlobalLogMemory();

// The whole program: start-up, instance, Run; returns the process exit status.
int RunQuandrel(int argc, char** argv);

} // namespace quandrel
