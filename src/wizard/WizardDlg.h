#pragma once
// The frame of every wizard step: the step list on the left, the page's work area (scrollable, so
// it fits at any scale), and Back / Next / Cancel. The dialog only forwards its buttons.
#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace quandrel {

using TTitleList = std::vector<std::pair<std::string, std::string>>; // name = value

class TWizardDlg : public QDialog {
    Q_OBJECT
public:
    explicit TWizardDlg(QWidget* parent = nullptr);

    std::function<void()> OnBack, OnNext, OnClose;
    // Asked before the window closes (Cancel, Escape, the close box); false keeps it open.
    std::function<bool()> CanClose;

    // Fills the step list (text = value, the name as its hint), selects the index and sets the
    // window caption to the name at that index.
    void SetSteps(const TTitleList& titles, int index);
    void HideBack();

    QListWidget* StepList() const { return StepsList; }
    QPushButton* BackButton() const { return BtnBack; }
    QPushButton* NextButton() const { return BtnNext; }
    QPushButton* CancelButton() const { return BtnCancel; }
    // Where a page puts its controls.
    QVBoxLayout* WorkLayout() const { return Work; }
    QHBoxLayout* ButtonLayout() const { return Buttons; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* StepsList;
    QPushButton *BtnBack, *BtnNext, *BtnCancel;
    QVBoxLayout* Work;
    QHBoxLayout* Buttons;
    bool Closing = false;
};

} // namespace quandrel
