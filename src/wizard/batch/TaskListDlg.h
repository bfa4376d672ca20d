#pragma once
// Scheduled tasks: the "Task Scheduler" list of the crontab entries this program made, and the
// "Scheduled task wizard" that adds one for a batch file. The crontab work is TCronTable's.
#include "schedule/CronTable.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class QTreeWidget;

namespace quandrel {

// What the new-task dialog's choices stand for.
struct TScheduleChoice {
    enum TPreset { Daily, Weekly, Monthly, Hourly, Custom };
    TPreset Preset = Daily;
    int Hour = 2, Minute = 0; // Daily, Weekly, Monthly; Minute also for Hourly
    int Weekday = 1;          // 0 Sunday … 6 Saturday
    int Day = 1;              // of the month
    TCronSchedule CustomFields;
    TCronSchedule Schedule() const;
};

class TNewTaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewTaskDlg(QWidget* parent = nullptr);
    void SetBatchFile(const QString& file);
    TScheduleChoice Choice() const;
    QString BatchFile() const;

    QLineEdit* edtTaskBatchFile;
    QComboBox* cbbPreset;
    QTimeEdit* tmeTime;
    QComboBox* cbbWeekday;
    QSpinBox* spnDay;
    QSpinBox* spnMinute;
    QLineEdit *edtMinute, *edtHour, *edtDayOfMonth, *edtMonth, *edtDayOfWeek;
    QLabel* lblPreview;
    QPushButton *btnOK, *btnCancel;

private:
    void UpdateChoice();
    QWidget *rowTime, *rowWeekday, *rowDay, *rowMinute, *rowCustom;
    QFormLayout* Form;
};

class TTaskListDlg : public QDialog {
    Q_OBJECT
public:
    // cronProgram: the crontab program (empty: "crontab").
    explicit TTaskListDlg(const QString& cronProgram = {}, QWidget* parent = nullptr);
    // Re-reads the crontab; a failure shows in lblTaskError.
    void Refresh();
    // Opens the new-task dialog (preset to run batchFile when given) and adds the task on OK.
    void NewTask(const QString& batchFile = {});
    // Adds a task without a dialog; false with the reason shown on failure.
    bool AddTask(const TCronSchedule& schedule, const QString& batchFile);
    void RemoveSelected();

    TCronTable& Cron() { return FCron; }
    const std::vector<TCronTask>& Tasks() const { return FTasks; }
    // Replaceable for tests: the new-task dialog run (true when OK) and the remove question.
    std::function<bool(TNewTaskDlg& dlg)> RunNewTaskDlg;
    std::function<bool(const QString& question)> AskYesNo;

    QTreeWidget* lvTasks;
    QLabel* lblTaskError;
    QPushButton *btnNewTask, *btnRemoveTask, *btnRefresh, *btnClose;

private:
    void ShowError(const QString& text);
    TCronTable FCron;
    std::vector<TCronTask> FTasks;
};

} // namespace quandrel
