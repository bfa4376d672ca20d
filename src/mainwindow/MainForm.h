#pragma once
// The main window of a window run.
#include <QMainWindow>

namespace quandrel {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
};

// Creates the Qt application titled "Quandrel", shows the main window and runs the event loop until
// the window closes; returns the loop's result. Also plugs the error dialog and event processing
// into the application object.
int RunMainWindow();

} // namespace quandrel
