/*
 * Gives every wizard step a shared frame: the step list, a scrollable work area that pages fill
 * through WorkLayout(), and the Back, Next and Cancel buttons. The buttons call the optional
 * OnBack and OnNext, or close(). Cancel, Escape and the close box all reach closeEvent, where
 * CanClose can refuse and OnClose runs once.
 */
#include "wizard/WizardDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quandrel {

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("WizardDlg");
    setWindowTitle("Wizard Dlg");
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    StepsList = new QListWidget(this);
    StepsList->setObjectName("wimg1");
    StepsList->setAccessibleName("Steps");
    StepsList->setFocusPolicy(Qt::NoFocus); // shows where the user is; not a control
    StepsList->setSelectionMode(QAbstractItemView::SingleSelection);
    StepsList->setMaximumWidth(170);
    StepsList->setMinimumWidth(120);
    body->addWidget(StepsList);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("sbWork");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The work widget is created without a parent; setWidget hands its ownership to the scroll
    // area.
    auto* area = new QWidget;
    area->setObjectName("pnlWork");
    Work = new QVBoxLayout(area);
    scroll->setWidget(area);
    body->addWidget(scroll, 1);

    Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    BtnBack = new QPushButton("&Back", this);
    BtnBack->setObjectName("btnBack");
    BtnNext = new QPushButton("&Next", this);
    BtnNext->setObjectName("btnNext");
    BtnNext->setDefault(true);
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("btnCancel");
    for (auto* b : {BtnBack, BtnNext, BtnCancel}) {
        b->setAutoDefault(false);
        Buttons->addWidget(b);
    }
    // The loop clears autoDefault on all three buttons, and this restores it on Next alone, so
    // Enter leads to Next.
    BtnNext->setAutoDefault(true);
    outer->addLayout(Buttons);

    connect(BtnBack, &QPushButton::clicked, this, [this] {
        if (OnBack) OnBack();
    });
    connect(BtnNext, &QPushButton::clicked, this, [this] {
        if (OnNext) OnNext();
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    resize(860, 620);
}

// An index outside the list leaves no row selected and the window title unchanged; for 3 titles,
// index 3 or -1 selects nothing.
void TWizardDlg::SetSteps(const TTitleList& titles, int index) {
    StepsList->clear();
    for (const auto& [name, value] : titles) {
        auto* item = new QListWidgetItem(QString::fromStdString(value), StepsList);
        item->setToolTip(QString::fromStdString(name));
    }
    if (index >= 0 && index < static_cast<int>(titles.size())) {
        StepsList->setCurrentRow(index);
        setWindowTitle(QString::fromStdString(titles[index].first));
    }
}

void TWizardDlg::HideBack() {
    BtnBack->hide();
}

void TWizardDlg::reject() {
    close(); // Escape: the same path as Cancel and the close box
}

// If CanClose returns false, the event is ignored and the window stays open. The Closing flag
// means that when OnClose closes the window again, the nested call still accepts but does not run
// OnClose a second time.
void TWizardDlg::closeEvent(QCloseEvent* event) {
    if (CanClose && !CanClose()) {
        event->ignore();
        return;
    }
    event->accept();
    QWidget::closeEvent(event);
    if (Closing) return;
    Closing = true;
    if (OnClose) OnClose();
    Closing = false;
}

} // namespace quandrel
