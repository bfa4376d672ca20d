/*
 * Runs the two scheduling dialogs. TNewTaskDlg turns its preset combo and detail fields into a
 * TScheduleChoice, whose Schedule builds a TCronSchedule. Every edit re-runs UpdateChoice, which
 * shows only the rows the preset uses and previews the result or its error. TTaskListDlg lists the
 * crontab entries read through its TCronTable into FTasks and keeps each entry's Id on its row. It
 * adds or removes entries through the same table and re-reads the list after each change, and its
 * new-task run and remove question are replaceable callbacks.
 */
#include "wizard/batch/TaskListDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quandrel {

// Builds the schedule from the fields its preset uses. Custom, and any value outside the enum,
// returns the five hand-typed crontab fields unchanged.
TCronSchedule TScheduleChoice::Schedule() const {
    switch (Preset) {
    case Daily:
        return TCronSchedule::Daily(Hour, Minute);
    case Weekly:
        return TCronSchedule::Weekly(Weekday, Hour, Minute);
    case Monthly:
        return TCronSchedule::Monthly(Day, Hour, Minute);
    case Hourly:
        return TCronSchedule::Hourly(Minute);
    case Custom:
        break;
    }
    return CustomFields;
}

// ---- TNewTaskDlg ----

TNewTaskDlg::TNewTaskDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TNewTaskDlg");
    setWindowTitle("Scheduled task wizard");
    auto* form = new QFormLayout;
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    edtTaskBatchFile = new QLineEdit(this);
    edtTaskBatchFile->setObjectName("edtTaskBatchFile");
    edtTaskBatchFile->setMinimumWidth(380);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("btnTaskBatchFileBrowse");
    browse->setAccessibleName("Browse for the batch file");
    browse->setAutoDefault(false);
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("....") + 16);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtTaskBatchFile, 1);
    fileRow->addWidget(browse);
    form->addRow(label("&Batch File", edtTaskBatchFile), fileRow);

    cbbPreset = new QComboBox(this);
    cbbPreset->setObjectName("cbbPreset");
    // The item order must match TScheduleChoice::TPreset, because Choice and UpdateChoice cast the
    // current index straight to the enum.
    cbbPreset->addItems({"Daily", "Weekly", "Monthly", "Hourly", "Custom (crontab fields)"});
    form->addRow(label("&Run", cbbPreset), cbbPreset);

    // One row per detail; only those the preset needs are shown.
    Form = form;
    // Adds a labelled row and returns the field. UpdateChoice later passes that field to
    // QFormLayout::setRowVisible to hide or show the whole row.
    auto detail = [&](const QString& text, QWidget* field) {
        form->addRow(label(text, field), field);
        return field;
    };
    tmeTime = new QTimeEdit(QTime(2, 0), this);
    tmeTime->setObjectName("tmeTime");
    tmeTime->setDisplayFormat("HH:mm");
    rowTime = detail("&At", tmeTime);
    cbbWeekday = new QComboBox(this);
    cbbWeekday->setObjectName("cbbWeekday");
    // Index 0 is Sunday, matching the 0–6 Weekday of TScheduleChoice. Monday (1) is preselected,
    // the same as the struct's default.
    cbbWeekday->addItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    cbbWeekday->setCurrentIndex(1);
    rowWeekday = detail("&Weekday", cbbWeekday);
    spnDay = new QSpinBox(this);
    spnDay->setObjectName("spnDay");
    spnDay->setRange(1, 31);
    rowDay = detail("&Day of month", spnDay);
    spnMinute = new QSpinBox(this);
    spnMinute->setObjectName("spnMinute");
    spnMinute->setRange(0, 59);
    rowMinute = detail("M&inute", spnMinute);

    // The custom fields sit side by side in one widget that spans a whole form row, each with its
    // caption above it.
    rowCustom = new QWidget(this);
    auto* grid = new QHBoxLayout(rowCustom);
    grid->setContentsMargins(0, 0, 0, 0);
    auto field = [&](QLineEdit*& e, const QString& name, const QString& caption, const QString& value) {
        auto* box = new QVBoxLayout;
        e = new QLineEdit(value, rowCustom);
        e->setObjectName(name);
        auto* l = new QLabel(caption, rowCustom);
        l->setBuddy(e);
        box->addWidget(l);
        box->addWidget(e);
        grid->addLayout(box);
    };
    // The defaults 0 2 * * * describe the same run as the Daily preset at 02:00.
    field(edtMinute, "edtMinute", "Min&ute", "0");
    field(edtHour, "edtHour", "&Hour", "2");
    field(edtDayOfMonth, "edtDayOfMonth", "Da&y", "*");
    field(edtMonth, "edtMonth", "Mo&nth", "*");
    field(edtDayOfWeek, "edtDayOfWeek", "Wee&kday", "*");
    form->addRow(rowCustom);

    lblPreview = new QLabel(this);
    lblPreview->setObjectName("lblPreview");
    lblPreview->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName("btnCancel");
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(lblPreview);
    top->addStretch(1);
    top->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, [this] {
        QString f = QFileDialog::getOpenFileName(this, "Batch File",
                                                 QFileInfo(edtTaskBatchFile->text()).absolutePath(),
                                                 "Shell scripts (*.sh);;All files (*)");
        if (!f.isEmpty()) edtTaskBatchFile->setText(f);
    });
    // The file name is checked before the schedule, so an empty name is reported even when the
    // schedule is also invalid. Both messages go to the preview label and keep the dialog open.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        const std::string bad = Choice().Schedule().Check();
        if (edtTaskBatchFile->text().trimmed().isEmpty()) {
            lblPreview->setText("Please enter batch file name.");
            edtTaskBatchFile->setFocus();
        } else if (!bad.empty()) {
            lblPreview->setText(QString::fromStdString(bad));
        } else {
            accept();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every control that feeds Choice re-runs UpdateChoice. The constructor also calls it once, so
    // the rows and the preview match the initial preset.
    connect(cbbPreset, &QComboBox::currentIndexChanged, this, &TNewTaskDlg::UpdateChoice);
    connect(tmeTime, &QTimeEdit::timeChanged, this, &TNewTaskDlg::UpdateChoice);
    connect(cbbWeekday, &QComboBox::currentIndexChanged, this, &TNewTaskDlg::UpdateChoice);
    connect(spnDay, &QSpinBox::valueChanged, this, &TNewTaskDlg::UpdateChoice);
    connect(spnMinute, &QSpinBox::valueChanged, this, &TNewTaskDlg::UpdateChoice);
    for (QLineEdit* e : {edtMinute, edtHour, edtDayOfMonth, edtMonth, edtDayOfWeek})
        connect(e, &QLineEdit::textChanged, this, &TNewTaskDlg::UpdateChoice);
    UpdateChoice();
}

void TNewTaskDlg::SetBatchFile(const QString& file) {
    edtTaskBatchFile->setText(file);
}

QString TNewTaskDlg::BatchFile() const {
    return edtTaskBatchFile->text();
}

// Reads every field whatever the preset, so that Schedule can pick what it needs. Minute comes
// from the minute spin box for Hourly and from the time edit otherwise. For example, at 02:30 with
// the spin box at 15, Daily gives Minute 30 and Hourly gives 15. Custom fields are trimmed.
TScheduleChoice TNewTaskDlg::Choice() const {
    TScheduleChoice c;
    c.Preset = static_cast<TScheduleChoice::TPreset>(cbbPreset->currentIndex());
    c.Hour = tmeTime->time().hour();
    c.Minute = c.Preset == TScheduleChoice::Hourly ? spnMinute->value() : tmeTime->time().minute();
    c.Weekday = cbbWeekday->currentIndex();
    c.Day = spnDay->value();
    c.CustomFields.Minute = edtMinute->text().trimmed().toStdString();
    c.CustomFields.Hour = edtHour->text().trimmed().toStdString();
    c.CustomFields.DayOfMonth = edtDayOfMonth->text().trimmed().toStdString();
    c.CustomFields.Month = edtMonth->text().trimmed().toStdString();
    c.CustomFields.DayOfWeek = edtDayOfWeek->text().trimmed().toStdString();
    return c;
}

// Daily, Weekly and Monthly use the time row; Weekly adds the weekday and Monthly the day of the
// month, while Hourly shows only the minute spin box. The preview shows the current schedule's
// description and crontab text, or Check's message when it fails. adjustSize fits the dialog to
// the rows now visible.
void TNewTaskDlg::UpdateChoice() {
    const auto p = static_cast<TScheduleChoice::TPreset>(cbbPreset->currentIndex());
    auto showRow = [this](QWidget* field, bool on) { Form->setRowVisible(field, on); };
    showRow(rowTime,
            p == TScheduleChoice::Daily || p == TScheduleChoice::Weekly || p == TScheduleChoice::Monthly);
    showRow(rowWeekday, p == TScheduleChoice::Weekly);
    showRow(rowDay, p == TScheduleChoice::Monthly);
    showRow(rowMinute, p == TScheduleChoice::Hourly);
    rowCustom->setVisible(p == TScheduleChoice::Custom);
    const TCronSchedule s = Choice().Schedule();
    const std::string bad = s.Check();
    lblPreview->setText(bad.empty() ? "Runs: " + QString::fromStdString(s.Describe()) +
                                          "    (crontab: " + QString::fromStdString(s.Text()) + ")"
                                    : QString::fromStdString(bad));
    adjustSize();
}

// ---- TTaskListDlg ----

TTaskListDlg::TTaskListDlg(const QString& cronProgram, QWidget* parent) : QDialog(parent) {
    setObjectName("TTaskListDlg");
    setWindowTitle("Task Scheduler");
    // Only a non-empty cronProgram replaces the program that TCronTable uses.
    if (!cronProgram.isEmpty()) FCron.Program = cronProgram.toStdString();
    // The default callbacks are a modal run of the new-task dialog and a Yes/No box whose default
    // button is No.
    RunNewTaskDlg = [](TNewTaskDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
    AskYesNo = [this](const QString& q) {
        return QMessageBox::question(this, "Task Scheduler", q, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    auto* caption = new QLabel("&Scheduled tasks of this program (your crontab):", this);
    lvTasks = new QTreeWidget(this);
    lvTasks->setObjectName("lvTasks");
    lvTasks->setHeaderLabels({"Schedule", "Crontab time", "Batch File"});
    lvTasks->setRootIsDecorated(false);
    lvTasks->setAllColumnsShowFocus(true);
    lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for the three columns at first, yet the dialog still shrinks to a small screen.
    lvTasks->setMinimumSize(320, 160);
    lvTasks->header()->setStretchLastSection(true);
    caption->setBuddy(lvTasks);
    lvTasks->setAccessibleName("Scheduled tasks");
    lblTaskError = new QLabel(this);
    lblTaskError->setObjectName("lblTaskError");
    lblTaskError->setStyleSheet("color: #a00000");
    lblTaskError->setWordWrap(true);
    lblTaskError->hide();

    auto* buttons = new QVBoxLayout;
    btnNewTask = new QPushButton("&New Task...", this);
    btnNewTask->setObjectName("btnNewTask");
    btnRemoveTask = new QPushButton("&Remove", this);
    btnRemoveTask->setObjectName("btnRemoveTask");
    btnRefresh = new QPushButton("Re&fresh", this);
    btnRefresh->setObjectName("btnRefresh");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    for (QPushButton* b : {btnNewTask, btnRemoveTask, btnRefresh})
        b->setAutoDefault(false), buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* left = new QVBoxLayout;
    left->addWidget(caption);
    left->addWidget(lvTasks, 1);
    left->addWidget(lblTaskError);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    resize(760, 340);

    connect(btnNewTask, &QPushButton::clicked, this, [this] { NewTask(); });
    connect(btnRemoveTask, &QPushButton::clicked, this, &TTaskListDlg::RemoveSelected);
    connect(btnRefresh, &QPushButton::clicked, this, &TTaskListDlg::Refresh);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Remove is enabled only while a row is selected.
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnRemoveTask->setEnabled(!lvTasks->selectedItems().isEmpty()); });
    // Fills the list at once. A crontab read error shows in lblTaskError rather than stopping the
    // dialog.
    Refresh();
}

void TTaskListDlg::ShowError(const QString& text) {
    lblTaskError->setText(text);
    lblTaskError->setVisible(!text.isEmpty());
}

// Remembers the current row's task Id (column 0, Qt::UserRole), rebuilds the rows from a fresh
// FCron.List and selects the row with the same Id again. On a failed read FTasks is emptied and
// the exception text is shown, so the list is empty rather than stale; a successful read clears
// any earlier error. The first two columns fit their contents and the last one stretches. Remove's
// enabled state is set again because the rows were replaced.
void TTaskListDlg::Refresh() {
    const QString selected =
        lvTasks->currentItem() ? lvTasks->currentItem()->data(0, Qt::UserRole).toString() : "";
    lvTasks->clear();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FTasks = FCron.List();
        QApplication::restoreOverrideCursor();
        ShowError({});
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        FTasks.clear();
        ShowError(QString::fromStdString(e.what()));
    }
    for (const auto& t : FTasks) {
        auto* item = new QTreeWidgetItem(lvTasks, {QString::fromStdString(t.Schedule.Describe()),
                                                   QString::fromStdString(t.Schedule.Text()),
                                                   QString::fromStdString(t.BatchFile)});
        item->setData(0, Qt::UserRole, QString::fromStdString(t.Id));
        // The tooltip on the batch file column shows the entry's whole crontab line.
        item->setToolTip(2, QString::fromStdString(t.Line));
        if (item->data(0, Qt::UserRole).toString() == selected) lvTasks->setCurrentItem(item);
    }
    for (int c = 0; c < 2; ++c)
        lvTasks->resizeColumnToContents(c);
    btnRemoveTask->setEnabled(!lvTasks->selectedItems().isEmpty());
}

// FCron.Add returns the new entry's Id. After the re-read, the row with that Id becomes current,
// so the new task shows as selected. If Add throws, the list stays as it was and the reason is
// shown.
bool TTaskListDlg::AddTask(const TCronSchedule& schedule, const QString& batchFile) {
    try {
        const std::string id = FCron.Add(schedule, batchFile.toStdString());
        Refresh();
        for (int i = 0; i < lvTasks->topLevelItemCount(); ++i)
            if (lvTasks->topLevelItem(i)->data(0, Qt::UserRole).toString() == QString::fromStdString(id))
                lvTasks->setCurrentItem(lvTasks->topLevelItem(i));
        return true;
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return false;
    }
}

// The dialog is read after it has closed; its widgets still exist because it is a local. AddTask
// shows its own error, so its result is not used here.
void TTaskListDlg::NewTask(const QString& batchFile) {
    TNewTaskDlg dlg(this);
    if (!batchFile.isEmpty()) dlg.SetBatchFile(batchFile);
    if (!RunNewTaskDlg(dlg)) return;
    AddTask(dlg.Choice().Schedule(), dlg.BatchFile());
}

// Asks about the row's schedule text and batch file, then removes the entry by the Id stored on
// the row. The message for an entry already gone from the crontab is set after Refresh, because a
// successful Refresh clears the error label.
void TTaskListDlg::RemoveSelected() {
    QTreeWidgetItem* item = lvTasks->currentItem();
    if (!item) return;
    if (!AskYesNo("Remove the scheduled task \"" + item->text(0) + "\" running " + item->text(2) + "?"))
        return;
    bool removed;
    try {
        removed = FCron.Remove(item->data(0, Qt::UserRole).toString().toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    Refresh();
    if (!removed) ShowError("The task is no longer in the crontab.");
}

} // namespace quandrel
