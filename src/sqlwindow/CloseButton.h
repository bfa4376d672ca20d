#pragma once
// The "Close" button of a form that is shown either in the main window's MDI area or as a window
// of its own: it closes whichever holds the form.
class QPushButton;
class QWidget;

namespace quandrel {

// A default button "&Close" (objectName "btnClose") on form; the caller places it.
QPushButton* NewCloseButton(QWidget* form);

} // namespace quandrel
