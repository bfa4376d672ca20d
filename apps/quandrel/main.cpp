// Entry point: no argument opens the window, any argument runs the command line.
#include "app/Log.h"

#include <iostream>

int main(int argc, char** argv) {
    quandrel::TLog::GetLogger().Debug("Start quandrel");
    if (argc > 1) {
        std::cerr << "quandrel: command line not wired yet" << std::endl;
        return 1;
    }
    return 0;
}
