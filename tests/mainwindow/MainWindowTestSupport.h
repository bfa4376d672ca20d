#pragma once
// Shared by the main window's QtTest programs: a scratch database on the test server, answering
// the next modal dialog, and the per-user folders moved into a temporary folder.
#include "PgTestDb.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PostgresLogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace quandrel::test {

using quandrel::testing::EnvOr;
using quandrel::testing::ServerParams;
using quandrel::testing::TScratchDatabase;

// Runs handle on the next modal dialog of type T as soon as it is shown (polling, so it also
// works inside nested event loops). Gives up after timeoutMs.
inline QList<QPointer<QTimer>>& PendingModalHandlers() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}

// Drops handlers a failed test left waiting, so they cannot answer the next test's dialogs.
inline void CancelPendingModalHandlers() {
    for (auto& t : PendingModalHandlers())
        if (t) t->deleteLater();
    PendingModalHandlers().clear();
}

template <class T> void OnNextModal(std::function<void(T*)> handle, int timeoutMs = 20000) {
    auto* timer = new QTimer;
    PendingModalHandlers() << timer;
    timer->setInterval(20);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, handle, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        T* dialog = qobject_cast<T*>(modal);
        if (!dialog && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        if (dialog) return handle(dialog);
        // Nobody will answer what is showing instead: close it, so the test fails, not hangs.
        if (auto* other = qobject_cast<QDialog*>(modal)) {
            auto* box = qobject_cast<QMessageBox*>(other);
            qWarning("unexpected dialog %s: %s", other->metaObject()->className(),
                     qPrintable(box ? box->text() : other->windowTitle()));
            other->reject();
        }
    });
    timer->start();
}

// Records the text of the next message box and presses the button.
inline std::shared_ptr<QString> AnswerNextMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok) {
    auto text = std::make_shared<QString>();
    OnNextModal<QMessageBox>([text, button](QMessageBox* box) {
        *text = box->text();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return text;
}

// Settings, recent connections and application data go to a temporary folder.
inline void UsePrivateUserFolders(const QTemporaryDir& dir) {
    qputenv("QUANDREL_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    qputenv("QUANDREL_DATA_HOME", (dir.path() + "/data").toUtf8());
}

// Logs on through the real dialog: fills it with the test server and the database, clicks Connect.
inline void LogonThroughDialog(TMainForm& form, const std::string& database) {
    OnNextModal<TPostgresLogonForm>([database](TPostgresLogonForm* dialog) {
        dialog->findChild<QLineEdit*>("edServer")->setText(QString::fromStdString(EnvOr("PGHOST")));
        dialog->findChild<QSpinBox*>("edtPort")->setValue(std::stoi(EnvOr("PGPORT")));
        dialog->findChild<QLineEdit*>("edUsername")->setText(QString::fromStdString(EnvOr("PGUSER")));
        dialog->findChild<QLineEdit*>("edPassword")->setText(QString::fromStdString(EnvOr("PGPASSWORD")));
        dialog->findChild<QComboBox*>("cbbDatabase")->setCurrentText(QString::fromStdString(database));
        dialog->findChild<QPushButton*>("btnConnect")->click();
    });
    form.actLogonExecute();
}

} // namespace quandrel::test
