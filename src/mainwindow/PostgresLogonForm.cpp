/*
 * Builds a two-page logon dialog whose widgets mirror one TLogonFields record. FormToFields reads
 * that record from the widgets and FieldsToForm writes it back, while Control supplies the start
 * values, recent entries, validation, connect, test and the database list. Connect, Test and the
 * database drop-down each validate the fields, set Busy, run the controller call through
 * RunInBackground with LogonWait, keep any std::exception text, clear Busy and then report. While
 * Busy is set, those three actions return false and Cancel, Escape and the close box do nothing.
 * The tunnel's unknown-key callback is installed by the constructor and removed by the destructor.
 */
#include "mainwindow/PostgresLogonForm.h"

#include "gui/BackgroundJob.h"

#include "postgres/logon/DBLogon.h"
#include "postgres/logon/SSHConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace quandrel {

namespace {

// The dialog shows its own busy state (controls off, wait cursor) and keeps painting meanwhile.
constexpr TBackgroundWait LogonWait{false, false};

// Converts through UTF-8, the encoding QString::fromStdString uses; S does the reverse, so text
// passes through TLogonFields unchanged.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// The database box fetches its list from the server just before it drops down.
class TDatabaseComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Empty by default, and then the drop-down opens with whatever items it already holds.
    std::function<void()> BeforePopup;
    // The callback runs to its end before the list opens, so items that FetchDatabases adds show
    // at once.
    void showPopup() override {
        if (BeforePopup) BeforePopup();
        QComboBox::showPopup();
    }
};

// The label's mnemonic moves focus to the buddy: Alt+S for "&Server" lands in the server field.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Cancel is the default button, so pressing Enter without choosing OK leaves the key untrusted.
// Windows line breaks in the tunnel's message become plain newlines before the message is shown.
bool ConfirmHostKey(QWidget* parent, const QString& message, const QString& keyType) {
    QMessageBox box(QMessageBox::Warning, "Quandrel", QString(message).replace("\r\n", "\n"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName("dlgHostKey");
    box.setDefaultButton(QMessageBox::Cancel);
    // An empty key type is shown as "unknown".
    box.setInformativeText("Key type: " + (keyType.isEmpty() ? QString("unknown") : keyType) +
                           "\nThe fingerprint is the key's SHA-256 digest. Compare it with the one your "
                           "server's administrator gives you before you press OK.");
    return box.exec() == QMessageBox::Ok;
}

// Builds both pages, wires the signals and installs the host-key callback, then loads the start
// values with InitForm. SetFormUseMode and UpdateSSHControls come last because they need every
// widget in place.
TPostgresLogonForm::TPostgresLogonForm(TDBLogon& logon, QWidget* parent)
    : QDialog(parent), Logon(logon), Control(logon) {
    setObjectName("PostgresLogonForm");
    pgcLogon = new QTabWidget(this);
    pgcLogon->setObjectName("pgcLogon");

    // General page.
    auto* general = new QWidget;
    general->setObjectName("tabGeneral");
    cbbRecentDatabases = new QComboBox(general);
    cbbRecentDatabases->setObjectName("cbbRecentDatabases");
    cbbRecentDatabases->setAccessibleName("Recent Databases");
    edServer = new QLineEdit("127.0.0.1", general);
    edServer->setObjectName("edServer");
    edServer->setAccessibleName("Server");
    edtPort = new QSpinBox(general);
    edtPort->setObjectName("edtPort");
    // The range matches TCP's ports 1 to 65535, and 5432 is PostgreSQL's default port.
    edtPort->setRange(1, 65535);
    edtPort->setValue(5432);
    edtPort->setAccessibleName("Port");
    edUsername = new QLineEdit(general);
    edUsername->setObjectName("edUsername");
    edUsername->setAccessibleName("Username");
    edPassword = new QLineEdit(general);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setAccessibleName("Password");
    chkSavePassword = new QCheckBox("Sa&ve Password", general);
    chkSavePassword->setObjectName("chkSavePassword");
    auto* database = new TDatabaseComboBox(general);
    // Captures this; the combo box is a child of the dialog, so it never calls into a form that is
    // gone.
    database->BeforePopup = [this] { FetchDatabases(); };
    cbbDatabase = database;
    cbbDatabase->setObjectName("cbbDatabase");
    // Editable so a name can be typed without fetching. NoInsert keeps typed text out of the item
    // list, which only FetchDatabases fills.
    cbbDatabase->setEditable(true);
    cbbDatabase->setInsertPolicy(QComboBox::NoInsert);
    cbbDatabase->setCurrentText("postgres");
    cbbDatabase->setAccessibleName("Database");
    cbbDatabase->lineEdit()->setAccessibleName("Database"); // its text field is read out on its own
    chkUseUnicode = new QCheckBox("Use &Unicode", general);
    chkUseUnicode->setObjectName("chkUseUnicode");
    chkUseUnicode->setChecked(true);
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow(BuddyLabel("&Recent Databases", cbbRecentDatabases, general), cbbRecentDatabases);
    generalForm->addRow(BuddyLabel("&Server", edServer, general), edServer);
    generalForm->addRow(BuddyLabel("&Port", edtPort, general), edtPort);
    generalForm->addRow(BuddyLabel("&Username", edUsername, general), edUsername);
    generalForm->addRow(BuddyLabel("Pass&word", edPassword, general), edPassword);
    generalForm->addRow(QString(), chkSavePassword);
    generalForm->addRow(BuddyLabel("&Database", cbbDatabase, general), cbbDatabase);
    generalForm->addRow(QString(), chkUseUnicode);
    pgcLogon->addTab(general, "&General");

    // SSH page.
    auto* ssh = new QWidget;
    ssh->setObjectName("tabSSH");
    chkUseSSH = new QCheckBox("Use SSH &tunnel", ssh);
    chkUseSSH->setObjectName("chkUseSSH");
    edtSSHHost = new QLineEdit(ssh);
    edtSSHHost->setObjectName("edtSSHHost");
    edtSSHHost->setAccessibleName("SSH Host");
    edtSSHPort = new QSpinBox(ssh);
    edtSSHPort->setObjectName("edtSSHPort");
    edtSSHPort->setRange(1, 65535);
    edtSSHPort->setValue(22);
    edtSSHPort->setAccessibleName("SSH Port");
    edtSSHUser = new QLineEdit(ssh);
    edtSSHUser->setObjectName("edtSSHUser");
    edtSSHUser->setAccessibleName("SSH Username");
    cbbSSHAuth = new QComboBox(ssh);
    cbbSSHAuth->setObjectName("cbbSSHAuth");
    // Item order matters: index 1 is "Public Key", the index that FormToFields and FieldsToForm
    // map to SSHPublicKey.
    cbbSSHAuth->addItems({"Password", "Public Key"});
    cbbSSHAuth->setAccessibleName("Authentication");
    edtSSHPassword = new QLineEdit(ssh);
    edtSSHPassword->setObjectName("edtSSHPassword");
    edtSSHPassword->setEchoMode(QLineEdit::Password);
    edtSSHPassword->setAccessibleName("SSH Password or pass phrase");
    chkSSHSavePassword = new QCheckBox("Save SSH Pass&word", ssh);
    chkSSHSavePassword->setObjectName("chkSSHSavePassword");
    edtSSHKeyFile = new QLineEdit(ssh);
    edtSSHKeyFile->setObjectName("edtSSHKeyFile");
    edtSSHKeyFile->setAccessibleName("Private Key File");
    btnSSHKeyFile = new QToolButton(ssh);
    btnSSHKeyFile->setObjectName("btnSSHKeyFile");
    btnSSHKeyFile->setText("...");
    btnSSHKeyFile->setAccessibleName("Choose Private Key File");
    // StrongFocus lets Tab reach the tool button at its place in the order set below.
    btnSSHKeyFile->setFocusPolicy(Qt::StrongFocus);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(edtSSHKeyFile);
    keyRow->addWidget(btnSSHKeyFile);
    auto* sshForm = new QFormLayout(ssh);
    sshForm->addRow(QString(), chkUseSSH);
    sshForm->addRow(BuddyLabel("SSH &Host", edtSSHHost, ssh), edtSSHHost);
    sshForm->addRow(BuddyLabel("SSH P&ort", edtSSHPort, ssh), edtSSHPort);
    sshForm->addRow(BuddyLabel("SSH &Username", edtSSHUser, ssh), edtSSHUser);
    sshForm->addRow(BuddyLabel("&Authentication", cbbSSHAuth, ssh), cbbSSHAuth);
    sshForm->addRow(BuddyLabel("&Password / pass phrase", edtSSHPassword, ssh), edtSSHPassword);
    sshForm->addRow(QString(), chkSSHSavePassword);
    sshForm->addRow(BuddyLabel("Private &Key File", edtSSHKeyFile, ssh), keyRow);
    pgcLogon->addTab(ssh, "SS&H");

    lblConnect = new QLabel("Not Connected", this);
    lblConnect->setObjectName("lblConnect");
    btnHelp = new QPushButton("&Help", this);
    btnHelp->setObjectName("btnHelp");
    btnTest = new QPushButton("&Test", this);
    btnTest->setObjectName("btnTest");
    btnConnect = new QPushButton("&Connect", this);
    btnConnect->setObjectName("btnConnect");
    btnConnect->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblConnect, 1);
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnTest);
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcLogon);
    layout->addLayout(buttons);

    // These are chained pairwise below: 21 widgets give 20 setTabOrder calls, walking the General
    // page, then the SSH page, then the buttons.
    QWidget* order[] = {cbbRecentDatabases, edServer,      edtPort,       edUsername,     edPassword,
                        chkSavePassword,    cbbDatabase,   chkUseUnicode, chkUseSSH,      edtSSHHost,
                        edtSSHPort,         edtSSHUser,    cbbSSHAuth,    edtSSHPassword, chkSSHSavePassword,
                        edtSSHKeyFile,      btnSSHKeyFile, btnHelp,       btnTest,        btnConnect,
                        btnCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btnConnect, &QPushButton::clicked, this, [this] { DoConnect(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { TestConnection(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        QMessageBox::information(
            this, windowTitle(),
            "Server, port, user and database start from PGHOST, PGPORT, PGUSER and PGDATABASE when no "
            "connection was used before. An empty password lets the client library use PGPASSWORD or "
            "the password file (~/.pgpass). The SSH page opens the connection through an SSH tunnel.");
    });
    connect(chkUseSSH, &QCheckBox::toggled, this, [this] { UpdateSSHControls(); });
    connect(cbbSSHAuth, &QComboBox::currentIndexChanged, this, [this] { UpdateSSHControls(); });
    connect(btnSSHKeyFile, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Private Key File", edtSSHKeyFile->text());
        if (!file.isEmpty()) edtSSHKeyFile->setText(file);
    });
    // Picking a recent entry replaces every field with the stored entry through RecentChanged.
    connect(cbbRecentDatabases, &QComboBox::currentIndexChanged, this, &TPostgresLogonForm::RecentChanged);

    // An unknown SSH host key is confirmed here; the tunnel asks from the connecting thread.
    Logon.GetTunnel().ConfirmUnknownKey = [this](const std::string& message) {
        bool ok = false;
        auto ask = [&] { ok = ConfirmHostKey(this, Q(message), Q(Logon.GetTunnel().PresentedKeyType)); };
        // On the dialog's own thread the box opens directly, because a blocking queued call made
        // on the receiver's own thread would deadlock. From any other thread the call is queued to
        // this thread and the caller waits until the user answers. ok is captured by reference and
        // read only after either path has returned.
        if (QThread::currentThread() == thread())
            ask();
        else
            QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
        return ok;
    };

    // InitForm fills the fields before UpdateSSHControls sets the SSH widgets to match them.
    InitForm();
    SetFormUseMode(TFormUseMode::fumSingleLogon);
    UpdateSSHControls();
}

TPostgresLogonForm::~TPostgresLogonForm() {
    // The callback captures this, so it is cleared here; otherwise a later host-key question would
    // call into a destroyed dialog.
    Logon.GetTunnel().ConfirmUnknownKey = nullptr;
}

// fumSwitchLogon hides Connect, Help and the status label, leaving Test and Cancel. fumConfig
// relabels Connect as "Test Connection" and starts with an empty status. Only fumSingleLogon sets
// the window title.
void TPostgresLogonForm::SetFormUseMode(TFormUseMode mode) {
    UseMode = mode;
    if (mode == TFormUseMode::fumSingleLogon) setWindowTitle("Logon - Quandrel");
    const bool sw = mode == TFormUseMode::fumSwitchLogon;
    btnConnect->setVisible(!sw);
    btnHelp->setVisible(!sw);
    lblConnect->setVisible(!sw);
    SetStatus(mode == TFormUseMode::fumConfig ? QString() : QString("Not Connected."), QColor());
    btnConnect->setText(mode == TFormUseMode::fumConfig ? "Test &Connection" : "&Connect");
}

void TPostgresLogonForm::InitForm() {
    // Start supplies the recent names, the name to preselect and the fields to show.
    auto start = Control.Start();
    // Signals are blocked so that clearing and refilling don't call RecentChanged, which would
    // load an entry through LoadEntry at each index change. The fields come from start.Fields
    // below instead.
    cbbRecentDatabases->blockSignals(true);
    cbbRecentDatabases->clear();
    for (auto& name : start.RecentNames)
        cbbRecentDatabases->addItem(Q(name));
    if (!start.Chosen.empty())
        cbbRecentDatabases->setCurrentText(Q(start.Chosen));
    else
        cbbRecentDatabases->setCurrentIndex(-1);
    cbbRecentDatabases->blockSignals(false);
    FieldsToForm(start.Fields);
}

void TPostgresLogonForm::RecentChanged(int index) {
    // An index of -1 comes from clearing the box or losing the selection, and then there is no
    // entry to load.
    if (index < 0) return;
    FieldsToForm(Control.LoadEntry(S(cbbRecentDatabases->itemText(index))));
}

TLogonFields TPostgresLogonForm::FormToFields() const {
    TLogonFields f;
    f.Server = S(edServer->text());
    f.Port = edtPort->value();
    f.Username = S(edUsername->text());
    f.Password = S(edPassword->text());
    f.SavePassword = chkSavePassword->isChecked();
    // Uses currentText, so a typed name counts even when it is not in the fetched list.
    f.Database = S(cbbDatabase->currentText());
    f.UseUnicode = chkUseUnicode->isChecked();
    f.UseSSH = chkUseSSH->isChecked();
    f.SSHHost = S(edtSSHHost->text());
    f.SSHPort = edtSSHPort->value();
    f.SSHUserName = S(edtSSHUser->text());
    f.SSHPublicKey = cbbSSHAuth->currentIndex() == 1;
    f.SSHPassword = S(edtSSHPassword->text());
    f.SSHSavePassword = chkSSHSavePassword->isChecked();
    f.SSHKeyFile = S(edtSSHKeyFile->text());
    return f;
}

void TPostgresLogonForm::FieldsToForm(const TLogonFields& f) {
    edServer->setText(Q(f.Server));
    // The spin box clamps values outside 1..65535.
    edtPort->setValue(f.Port);
    edUsername->setText(Q(f.Username));
    edPassword->setText(Q(f.Password));
    chkSavePassword->setChecked(f.SavePassword);
    cbbDatabase->setCurrentText(Q(f.Database));
    chkUseUnicode->setChecked(f.UseUnicode);
    chkUseSSH->setChecked(f.UseSSH);
    edtSSHHost->setText(Q(f.SSHHost));
    edtSSHPort->setValue(f.SSHPort);
    edtSSHUser->setText(Q(f.SSHUserName));
    cbbSSHAuth->setCurrentIndex(f.SSHPublicKey ? 1 : 0);
    edtSSHPassword->setText(Q(f.SSHPassword));
    chkSSHSavePassword->setChecked(f.SSHSavePassword);
    edtSSHKeyFile->setText(Q(f.SSHKeyFile));
    // Called directly because setChecked and setCurrentIndex emit nothing when the value is
    // unchanged, yet the enabled state must still match.
    UpdateSSHControls();
}

// SSH fields are enabled only when the tunnel is ticked and no attempt runs; the key-file edit and
// its button also need "Public Key" (index 1). Example: with SSH ticked, Password auth and not
// busy, host, port, user, auth, password and the save box are on and the key file is off.
void TPostgresLogonForm::UpdateSSHControls() {
    const bool on = chkUseSSH->isChecked() && !Busy;
    for (QWidget* w : std::initializer_list<QWidget*>{edtSSHHost, edtSSHPort, edtSSHUser, cbbSSHAuth,
                                                      edtSSHPassword, chkSSHSavePassword})
        w->setEnabled(on);
    const bool key = on && cbbSSHAuth->currentIndex() == 1;
    edtSSHKeyFile->setEnabled(key);
    btnSSHKeyFile->setEnabled(key);
}

// An invalid color, as given by QColor(), restores the application's default text color for the
// label instead of keeping the last red or green.
void TPostgresLogonForm::SetStatus(const QString& text, const QColor& color) {
    lblConnect->setText(text);
    QPalette palette = lblConnect->palette();
    palette.setColor(QPalette::WindowText,
                     color.isValid() ? color : QApplication::palette(lblConnect).color(QPalette::WindowText));
    lblConnect->setPalette(palette);
}

// Each SetBusy(true) must be followed by SetBusy(false), because override cursors stack; the
// callers' Busy checks keep the calls from nesting. Disabling the tab widget turns off every field
// on both pages, and UpdateSSHControls then reapplies the SSH rules with the new Busy value.
void TPostgresLogonForm::SetBusy(bool busy) {
    Busy = busy;
    pgcLogon->setEnabled(!busy);
    for (QWidget* w : std::initializer_list<QWidget*>{btnConnect, btnTest, btnHelp, btnCancel})
        w->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    UpdateSSHControls();
}

bool TPostgresLogonForm::DoConnect() {
    // Refuses to start while another attempt runs.
    if (Busy) return false;
    const TLogonFields fields = FormToFields();
    const std::string invalid = TLogonFormController::Validate(fields);
    if (!invalid.empty()) {
        QMessageBox::warning(this, windowTitle(), Q(invalid));
        // A validation failure switches to the General page and focuses the server field.
        pgcLogon->setCurrentIndex(0);
        edServer->setFocus();
        return false;
    }
    SetStatus("Connecting ...", QColor());
    SetBusy(true);
    bool open = false;
    QString error;
    try {
        // open stays false if Connect throws. The exception text is kept and shown only after
        // SetBusy(false), so the dialog is usable again before the message box appears.
        RunInBackground([&] { open = Control.Connect(fields); }, LogonWait);
    } catch (const std::exception& e) {
        error = Q(e.what());
    }
    SetBusy(false);
    if (!open) {
        SetStatus("Cannot Connect.", QColor(200, 0, 0));
        // If Connect returns false without throwing, only the status changes and no box appears.
        if (!error.isEmpty()) QMessageBox::critical(this, windowTitle(), error);
        return false;
    }
    SetStatus(UseMode == TFormUseMode::fumConfig ? "Successful!" : "Connected.", QColor(0, 128, 0));
    // Only single-logon mode closes the dialog on success; the other modes stay open with the
    // green status.
    if (UseMode == TFormUseMode::fumSingleLogon) accept();
    return true;
}

// Success here means only that Control.Test threw nothing, since no result of it is read. A
// validation failure keeps the current page.
bool TPostgresLogonForm::TestConnection() {
    if (Busy) return false;
    const TLogonFields fields = FormToFields();
    const std::string invalid = TLogonFormController::Validate(fields);
    if (!invalid.empty()) {
        QMessageBox::warning(this, windowTitle(), Q(invalid));
        edServer->setFocus();
        return false;
    }
    SetStatus("Connecting ...", QColor());
    SetBusy(true);
    QString error;
    try {
        RunInBackground([&] { Control.Test(fields); }, LogonWait);
    } catch (const std::exception& e) {
        error = Q(e.what());
    }
    SetBusy(false);
    if (!error.isEmpty()) {
        SetStatus("Cannot Connect.", QColor(200, 0, 0));
        QMessageBox::critical(this, windowTitle(), error);
        return false;
    }
    SetStatus("Successful!", QColor(0, 128, 0));
    return true;
}

bool TPostgresLogonForm::FetchDatabases() {
    if (Busy) return false;
    const TLogonFields fields = FormToFields();
    // Fetched again when anything that decides the server or the account changed.
    const std::string key = fields.Server + "\n" + std::to_string(fields.Port) + "\n" + fields.Username +
                            "\n" + fields.Password + "\n" + (fields.UseSSH ? fields.SSHHost : std::string());
    if (Fetched && key == FetchedFor) return true;
    // Invalid fields fail silently, with no warning box, and the list opens unchanged.
    if (!TLogonFormController::Validate(fields).empty()) return false;
    std::vector<std::string> names;
    QString error;
    SetBusy(true);
    try {
        RunInBackground([&] { names = Control.ListDatabases(fields); }, LogonWait);
    } catch (const std::exception& e) {
        error = Q(e.what());
    }
    SetBusy(false);
    // A failed fetch leaves the items, Fetched and FetchedFor as they were, so the next drop-down
    // tries again.
    if (!error.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), error);
        return false;
    }
    // The typed name is reselected only when the new list holds an exact, case-sensitive match;
    // otherwise the first name is chosen. Example: typed "Sales" with names {"postgres", "sales"}
    // gives index 0, "postgres".
    const QString typed = cbbDatabase->currentText();
    cbbDatabase->clear();
    for (auto& n : names)
        cbbDatabase->addItem(Q(n));
    const int index = cbbDatabase->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cbbDatabase->setCurrentIndex(index >= 0 ? index : 0);
    Fetched = true;
    FetchedFor = key;
    return true;
}

// Both the Cancel button and Escape come here, so neither can abandon a running attempt.
void TPostgresLogonForm::reject() {
    if (Busy) return; // the attempt ends by itself within the connect time-out
    QDialog::reject();
}

// The title-bar close is refused the same way while Busy is set.
void TPostgresLogonForm::closeEvent(QCloseEvent* event) {
    if (Busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace quandrel
