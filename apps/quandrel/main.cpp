// Entry point: no argument opens the window, any argument runs the command line (which never
// creates a GUI application, so it works without a display).
#include "app/Quandrel.h"

#ifdef QUANDREL_HAS_GUI
#include "mainwindow/MainForm.h"
#endif

int main(int argc, char** argv) {
#ifdef QUANDREL_HAS_GUI
    quandrel::TBrisktal::GuiRunner = &quandrel::RunMainWindow;
#endif
    return quandrel::RunQuandrel(argc, argv);
}
