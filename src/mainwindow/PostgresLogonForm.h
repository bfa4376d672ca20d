#pragma once
// "Logon - Quandrel": a recent connection or server, port, user, password and database (its list
// fetched on drop-down), an SSH page, Connect and Test with their status texts. The connection is
// opened off the window's thread, so a server that does not answer never freezes the window.
#include "mainwindow/LogonFormController.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace quandrel {

class TDBLogon;

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

// Asks whether to trust an unknown SSH host key: the tunnel's message (fingerprint, key length)
// with the key type. True for OK.
bool ConfirmHostKey(QWidget* parent, const QString& message, const QString& keyType);

class TPostgresLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TPostgresLogonForm(TDBLogon& logon, QWidget* parent = nullptr);
    ~TPostgresLogonForm() override;

    void SetFormUseMode(TFormUseMode mode);
    TFormUseMode FormUseMode() const { return UseMode; }
    TLogonFormController& Controller() { return Control; }

    // The Connect button: check, connect (busy), status text; closes on success in single-logon
    // mode. True when the connection is open.
    bool DoConnect();
    // The Test button: opens and closes a connection, "Successful!" or "Cannot Connect.".
    bool TestConnection();
    // Fills the database box from the server (its drop-down does this when needed).
    bool FetchDatabases();

    TLogonFields FormToFields() const;
    void FieldsToForm(const TLogonFields& fields);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TDBLogon& Logon;
    TLogonFormController Control;
    TFormUseMode UseMode = TFormUseMode::fumSingleLogon;
    bool Busy = false;
    std::string FetchedFor;
    bool Fetched = false;

    QTabWidget* pgcLogon;
    QComboBox* cbbRecentDatabases;
    QLineEdit* edServer;
    QSpinBox* edtPort;
    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QCheckBox* chkSavePassword;
    QComboBox* cbbDatabase;
    QCheckBox* chkUseUnicode;
    QCheckBox* chkUseSSH;
    QLineEdit* edtSSHHost;
    QSpinBox* edtSSHPort;
    QLineEdit* edtSSHUser;
    QComboBox* cbbSSHAuth;
    QLineEdit* edtSSHPassword;
    QCheckBox* chkSSHSavePassword;
    QLineEdit* edtSSHKeyFile;
    QToolButton* btnSSHKeyFile;
    QLabel* lblConnect;
    QPushButton* btnConnect;
    QPushButton* btnTest;
    QPushButton* btnHelp;
    QPushButton* btnCancel;

    void InitForm();
    void RecentChanged(int index);
    void UpdateSSHControls();
    void SetStatus(const QString& text, const QColor& color);
    void SetBusy(bool busy);
    // Runs work on a worker thread while the window keeps processing events; rethrows its error.
};

} // namespace quandrel
