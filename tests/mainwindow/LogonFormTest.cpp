// The logon dialog against the private PostgreSQL: defaults from the environment, good and bad
// credentials with their status texts and colours, a server that never answers, recent
// connections, the database list, the SSH host-key question and accessibility of both pages.
#include "GuiTestSupport.h"
#include "MainWindowTestSupport.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "mainwindow/PostgresLogonForm.h"
#include "postgres/PostgresClasses.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/logon/SSHConnection.h"
#include "session/DBObjectFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::test;

namespace {
// A socket that takes connections (the kernel completes them) but never answers.
class TSilentServer {
public:
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads the
    // chosen one back. The kernel completes up to the backlog of 8 handshakes without any accept,
    // so a client sees a connection that never answers. qFatal ends the whole run if any of the
    // calls fails.
    TSilentServer() {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(Fd, 8) != 0 ||
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("cannot listen");
        // getsockname returns the port in network byte order.
        Port = ntohs(a.sin_port);
    }
    // Closing the descriptor stops listening, and the kernel drops any connection still queued.
    ~TSilentServer() { ::close(Fd); }
    int Fd = -1;
    int Port = 0;
};

// Exact RGB values that the status label's text colour must match: green after a successful
// connect or test, red after a failed one.
const QColor Green(0, 128, 0);
const QColor Red(200, 0, 0);

// A failed lookup ends the run through qFatal and names the control. QVERIFY cannot be used here,
// because it returns void from a function that must return a pointer.
template <class T> T* Child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}

// The server fields come from the PG* variables, with the usual defaults when a variable is unset.
// The password is taken as given, and the database defaults to "postgres".
void FillServer(TPostgresLogonForm& form, const QString& password, const QString& database = "postgres") {
    Child<QLineEdit>(&form, "edServer")->setText(QString::fromStdString(EnvOr("PGHOST", "127.0.0.1")));
    Child<QSpinBox>(&form, "edtPort")->setValue(std::stoi(EnvOr("PGPORT", "5432")));
    Child<QLineEdit>(&form, "edUsername")->setText(QString::fromStdString(EnvOr("PGUSER", "postgres")));
    Child<QLineEdit>(&form, "edPassword")->setText(password);
    Child<QComboBox>(&form, "cbbDatabase")->setCurrentText(database);
}

// The status colour is read from the WindowText role of lblConnect's palette, which is the role
// compared against Green and Red.
QColor StatusColor(TPostgresLogonForm& form) {
    return Child<QLabel>(&form, "lblConnect")->palette().color(QPalette::WindowText);
}
} // namespace

// Home is an empty temporary folder made the user's settings folder. Slots depend on their order:
// the first sees no recent connection, and the second sees exactly the one the first made.
class LogonFormTest : public QObject {
    Q_OBJECT
    QTemporaryDir Home;
    std::unique_ptr<TDBObjectFactory> Factory;

private slots:
    void initTestCase() {
        QVERIFY(Home.isValid());
        UsePrivateUserFolders(Home);
        RegisterPostgresClasses();
        Factory = std::make_unique<TDBObjectFactory>("Postgres");
        QVERIFY2(!EnvOr("PGPORT").empty(), "PGHOST/PGPORT of the test server are not set");
    }
    // Runs after each slot, so every slot starts with the shared factory disconnected, whatever
    // the slot did.
    void cleanup() { Factory->GetLogon()->Logoff(); }

    // With no recent connection the fields come from PG*; the password stays empty and the
    // client library finds PGPASSWORD, so Connect works as it stands.
    void startsFromEnvironmentAndConnects() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        QCOMPARE(form.windowTitle(), QString("Logon - Quandrel"));
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Not Connected."));
        // The recent list is empty only because Home is fresh and this is the first slot to open
        // the form.
        QCOMPARE(Child<QComboBox>(&form, "cbbRecentDatabases")->count(), 0);
        QCOMPARE(Child<QLineEdit>(&form, "edServer")->text(), QString::fromStdString(EnvOr("PGHOST")));
        QCOMPARE(Child<QSpinBox>(&form, "edtPort")->value(), std::stoi(EnvOr("PGPORT")));
        QCOMPARE(Child<QLineEdit>(&form, "edUsername")->text(), QString::fromStdString(EnvOr("PGUSER")));
        QCOMPARE(Child<QComboBox>(&form, "cbbDatabase")->currentText(),
                 QString::fromStdString(EnvOr("PGDATABASE", "postgres")));
        QVERIFY(Child<QLineEdit>(&form, "edPassword")->text().isEmpty());
        QVERIFY(Child<QCheckBox>(&form, "chkUseUnicode")->isChecked());
        // As the default button, Connect is what Enter triggers.
        QVERIFY(Child<QPushButton>(&form, "btnConnect")->isDefault());

        Child<QPushButton>(&form, "btnConnect")->click();
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Connected."));
        QCOMPARE(StatusColor(form), Green);
        // A successful connect accepts the dialog, which is how a caller that runs the form
        // modally learns the logon worked.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(Factory->IsConnected());
    }

    // The connection just made is the recent entry the next dialog starts with.
    void remembersTheRecentConnection() {
        TPostgresLogonForm form(*Factory->GetLogon());
        auto* recent = Child<QComboBox>(&form, "cbbRecentDatabases");
        // Exactly one entry, made by startsFromEnvironmentAndConnects. Its text is
        // user@host:port:database built from the same PG* values.
        QCOMPARE(recent->count(), 1);
        const QString expected =
            QString::fromStdString(EnvOr("PGUSER") + "@" + EnvOr("PGHOST") + ":" + EnvOr("PGPORT") + ":" +
                                   EnvOr("PGDATABASE", "postgres"));
        QCOMPARE(recent->currentText(), expected);
        QCOMPARE(Child<QLineEdit>(&form, "edServer")->text(), QString::fromStdString(EnvOr("PGHOST")));
    }

    // "Save Password" decides whether a session saved afterwards keeps the password in its
    // [TargetDB] section (scrambled); server, port, database and user go there either way.
    void savePasswordDecidesWhatASessionKeeps() {
        // Each pass connects anew with the real password and saves to a separate file, so the kept
        // and the not-kept session can be told apart.
        for (const bool keep : {false, true}) {
            TPostgresLogonForm form(*Factory->GetLogon());
            FillServer(form, QString::fromStdString(EnvOr("PGPASSWORD")));
            Child<QCheckBox>(&form, "chkSavePassword")->setChecked(keep);
            Child<QPushButton>(&form, "btnConnect")->click();
            QVERIFY(Factory->IsConnected());
            TDBLogonOption& option = Factory->GetLogon()->GetLogonOption();
            QCOMPARE(option.SavePassword, keep);
            const std::string file = Home.filePath(keep ? "kept.rif" : "notkept.rif").toStdString();
            // The option saves the connection as the factory now holds it into the section
            // "TargetDB" of a new ini file.
            option.SaveToIni(file, "TargetDB");
            TIniFile ini(file);
            QCOMPARE(ini.ReadString("TargetDB", "Server", ""), EnvOr("PGHOST"));
            QCOMPARE(ini.ReadString("TargetDB", "Username", ""), EnvOr("PGUSER"));
            const std::string stored = ini.ReadString("TargetDB", "Password", "");
            // The password key is empty exactly when Save Password was off.
            QCOMPARE(stored.empty(), !keep);
            // When the password is kept, the plain text never appears inside the stored value.
            QVERIFY(stored.find(EnvOr("PGPASSWORD")) == std::string::npos);
            // Logging off inside the loop lets the second pass connect from scratch.
            Factory->GetLogon()->Logoff();
        }
    }

    // The first logon's fields: a server the environment names (./run.sh exports its private one)
    // beats a recent entry that points elsewhere; without PGHOST, or with the entry pointing at
    // the same server, the recent entry is shown with its own user and database.
    void environmentOrRecentEntryFirst_data() {
        // An empty pgHost or pgPort means the variable is unset for that row, as setEnv below
        // shows.
        QTest::addColumn<QString>("pgHost");
        QTest::addColumn<QString>("pgPort");
        QTest::addColumn<QString>("recentServer");
        QTest::addColumn<int>("recentPort");
        QTest::addColumn<bool>("recentWins");
        QTest::newRow("another host") << "127.0.0.1"
                                      << "54321"
                                      << "db.elsewhere.example" << 5433 << false;
        QTest::newRow("same host, another port") << "127.0.0.1"
                                                 << "54321"
                                                 << "127.0.0.1" << 5999 << false;
        // With PGHOST set and PGPORT unset, the environment's port counts as 5432. An entry on
        // 5433 differs, so the environment wins, while the 5432 row further down lets the recent
        // entry win.
        QTest::newRow("PGHOST without PGPORT, entry on 5433") << "127.0.0.1"
                                                              << ""
                                                              << "127.0.0.1" << 5433 << false;
        QTest::newRow("no environment") << ""
                                        << ""
                                        << "db.elsewhere.example" << 5433 << true;
        // PGPORT alone does not count: with PGHOST unset, the recent entry still wins.
        QTest::newRow("PGPORT alone does not count") << ""
                                                     << "54321"
                                                     << "db.elsewhere.example" << 5433 << true;
        QTest::newRow("entry on the environment's server") << "127.0.0.1"
                                                           << "54321"
                                                           << "127.0.0.1" << 54321 << true;
        QTest::newRow("PGHOST without PGPORT, entry on 5432") << "127.0.0.1"
                                                              << ""
                                                              << "127.0.0.1" << 5432 << true;
    }
    void environmentOrRecentEntryFirst() {
        QFETCH(QString, pgHost);
        QFETCH(QString, pgPort);
        QFETCH(QString, recentServer);
        QFETCH(int, recentPort);
        QFETCH(bool, recentWins);

        // A settings file of this case's own, holding one recent connection.
        QTemporaryDir dir;
        // Each row gets its own settings file. The factory's option is pointed at it so that the
        // form reads this row's recent list, and the old store is put back below.
        TSettings store(dir.filePath("settings.ini").toStdString());
        TPostgresDBLogonOption& option = Factory->GetLogon()->GetPostgresLogonOption();
        TSettings* const oldStore = option.Store;
        option.Store = &store;
        // The key is "recentuser@server:port". The row's host and port determine the text the
        // recent combo must show.
        const std::string entry =
            "recentuser@" + recentServer.toStdString() + ":" + std::to_string(recentPort);
        {
            // A separate option object writes the entry and makes it the last one used, so the
            // factory's own option fields stay as they are.
            TPostgresDBLogonOption recent;
            recent.Store = &store;
            recent.Server = recentServer.toStdString();
            recent.Port = std::to_string(recentPort);
            recent.Username = "recentuser";
            recent.Database = "recentdb";
            recent.SaveToRegistry(entry);
            recent.WriteLastName(entry, "");
        }
        // The environment of the case; the test server's is put back afterwards.
        const QByteArray oldHost = qgetenv("PGHOST"), oldPort = qgetenv("PGPORT");
        auto setEnv = [](const char* name, const QString& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        setEnv("PGHOST", pgHost);
        setEnv("PGPORT", pgPort);
        QString server, chosen, user, database;
        int port = 0;
        {
            // The form is built and read inside its own scope. It is destroyed before the
            // environment and the store are restored.
            TPostgresLogonForm form(*Factory->GetLogon());
            server = Child<QLineEdit>(&form, "edServer")->text();
            port = Child<QSpinBox>(&form, "edtPort")->value();
            user = Child<QLineEdit>(&form, "edUsername")->text();
            database = Child<QComboBox>(&form, "cbbDatabase")->currentText();
            chosen = Child<QComboBox>(&form, "cbbRecentDatabases")->currentText();
        }
        qputenv("PGHOST", oldHost);
        qputenv("PGPORT", oldPort);
        option.Store = oldStore;

        if (recentWins) {
            QCOMPARE(server, recentServer);
            QCOMPARE(port, recentPort);
            QCOMPARE(user, QString("recentuser"));
            QCOMPARE(database, QString("recentdb"));
            QCOMPARE(chosen, QString::fromStdString(entry));
        } else {
            QCOMPARE(server, pgHost);
            // An unset PGPORT expects the port spin box to show 5432.
            QCOMPARE(port, pgPort.isEmpty() ? 5432 : pgPort.toInt());
            QCOMPARE(user, QString::fromStdString(EnvOr("PGUSER")));
            QCOMPARE(database, QString::fromStdString(EnvOr("PGDATABASE", "postgres")));
            QCOMPARE(chosen, QString()); // no recent entry shown for the environment's fields
        }
    }

    void badCredentialsShowCannotConnect() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        FillServer(form, "certainly-not-the-password");
        // The returned pointer is filled in when the error box appears. It is set up before the
        // click because the click shows that box modally.
        auto error = AnswerNextMessageBox();
        Child<QPushButton>(&form, "btnConnect")->click();
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Cannot Connect."));
        QCOMPARE(StatusColor(form), Red);
        QVERIFY2(error->contains("password authentication failed"), qPrintable(*error));
        // A failed connect neither accepts nor closes the dialog.
        QVERIFY(form.isVisible()); // the user may try again
        QVERIFY(!Factory->IsConnected());
        // A password is taken as typed: blanks around the right one make it wrong.
        FillServer(form, " " + QString::fromStdString(EnvOr("PGPASSWORD")) + " ");
        AnswerNextMessageBox();
        // DoConnect runs the same attempt as the button and returns whether it connected. The
        // wrong password shows a box again, which the answer above handles.
        QVERIFY(!form.DoConnect());
        FillServer(form, QString::fromStdString(EnvOr("PGPASSWORD")));
        // This connect succeeds, and cleanup logs it off.
        QVERIFY(form.DoConnect());
    }

    void emptyServerIsRefusedBeforeAnyAttempt() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        // A server of blanks only counts as empty.
        Child<QLineEdit>(&form, "edServer")->setText("   ");
        auto message = AnswerNextMessageBox();
        QVERIFY(!form.DoConnect());
        QCOMPARE(*message, QString("Please input Server."));
        // The status text is unchanged, which shows that no connection was tried.
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Not Connected."));
    }

    // A server that accepts the TCP connection but never answers: the attempt ends with the
    // connect time-out and the window keeps processing events meanwhile.
    void deadServerTimesOutWithoutFreezing() {
        TSilentServer silent;
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        // A 2-second time-out is set on the controller before the attempt. FillServer then fills
        // everything, and the server and port are pointed at the silent socket.
        form.Controller().ConnectTimeoutSeconds = 2;
        FillServer(form, "x");
        Child<QLineEdit>(&form, "edServer")->setText("127.0.0.1");
        Child<QSpinBox>(&form, "edtPort")->setValue(silent.Port);
        // The ticker fires every 100 ms only while the event loop runs. Ten ticks need at least
        // about one second of event processing during DoConnect; a 2-second time-out gives about
        // twenty.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);
        bool wasBusy = false;
        // Half a second into the attempt, the Connect button must be disabled while the form
        // waits.
        QTimer::singleShot(500, [&] { wasBusy = !Child<QPushButton>(&form, "btnConnect")->isEnabled(); });
        AnswerNextMessageBox();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!form.DoConnect());
        // 10000 ms leaves wide room above the 2-second time-out, so only an attempt that ignores
        // the time-out fails this check.
        QVERIFY2(clock.elapsed() < 10000, "the connect time-out did not apply");
        QVERIFY2(ticks >= 10, "the window did not process events while connecting");
        QVERIFY(wasBusy);
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Cannot Connect."));
        // Connect is usable again after the failure.
        QVERIFY(Child<QPushButton>(&form, "btnConnect")->isEnabled());
    }

    void testButtonOpensAndClosesAgain() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        // With an empty password the client library falls back to PGPASSWORD, as in the first
        // slot.
        FillServer(form, QString());
        Child<QPushButton>(&form, "btnTest")->click();
        QCOMPARE(Child<QLabel>(&form, "lblConnect")->text(), QString("Successful!"));
        QCOMPARE(StatusColor(form), Green);
        // A test connects only to check the credentials. It leaves the factory disconnected and
        // the dialog open.
        QVERIFY(!Factory->IsConnected());
        QVERIFY(form.isVisible());
    }

    void databaseListOnDropDown() {
        // The scratch database exists only during this slot, so its name is one the server surely
        // lists.
        TScratchDatabase db("qmwlogon");
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        FillServer(form, QString(), QString::fromStdString(db.Name));
        auto* box = Child<QComboBox>(&form, "cbbDatabase");
        // Opening the popup is what fetches the list. The current text must survive the refill of
        // the items.
        box->showPopup();
        box->hidePopup();
        QVERIFY(box->findText("postgres") >= 0);
        QCOMPARE(box->currentText(), QString::fromStdString(db.Name));
        QVERIFY(!Factory->IsConnected()); // the list's connection is closed again
        // Nothing changed: no second fetch (a wrong password now would fail it).
        Child<QLineEdit>(&form, "edPassword")->setText(QString::fromStdString(EnvOr("PGPASSWORD")));
        // The fields are unchanged, so FetchDatabases succeeds without connecting again.
        QVERIFY(form.FetchDatabases());
    }

    void switchLogonHidesConnectHelpAndStatus() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        // The form is shown first, because isVisible is false for every child of a hidden window
        // and the checks would then prove nothing.
        form.SetFormUseMode(TFormUseMode::fumSwitchLogon);
        QVERIFY(!Child<QPushButton>(&form, "btnConnect")->isVisible());
        QVERIFY(!Child<QPushButton>(&form, "btnHelp")->isVisible());
        QVERIFY(!Child<QLabel>(&form, "lblConnect")->isVisible());
    }

    // The tunnel asks from the connecting thread; the dialog answers on its own thread with the
    // tunnel's text and the key type.
    void unknownHostKeyIsConfirmedWithTypeFingerprintAndLength() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        TSSHConnection& tunnel = Factory->GetLogon()->GetTunnel();
        // The form installs this callback on the tunnel, and the slot checks that it is there
        // before calling it.
        QVERIFY(tunnel.ConfirmUnknownKey);
        tunnel.PresentedKeyType = "ssh-ed25519";
        const std::string message =
            "The authenticity of server can not be verified.\r\nFingerprint for the key "
            "received from server: 9f:86:d0:81.\r\nKey length: 256 bits.\r\nAre you sure "
            "you want to continue connecting?";
        struct TCase {
            QMessageBox::StandardButton Button;
            bool Expected;
        };
        for (TCase c : {TCase{QMessageBox::Ok, true}, TCase{QMessageBox::Cancel, false}}) {
            QString text, details;
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
            OnNextModal<QMessageBox>([&](QMessageBox* box) {
                text = box->text();
                details = box->informativeText();
                defaultButton = box->standardButton(box->defaultButton());
                box->button(c.Button)->click();
            });
            // answer starts at the opposite of the expected value, so an answer that never arrives
            // fails the compare.
            bool answer = !c.Expected;
            bool done = false;
            // The question comes from a worker thread, as it would during a connect.
            // QTRY_VERIFY_WITH_TIMEOUT keeps the GUI event loop running so the box can appear and
            // be answered. The thread is joined before answer is read.
            std::thread connecting([&] {
                answer = tunnel.ConfirmUnknownKey(message);
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
            connecting.join();
            QCOMPARE(answer, c.Expected);
            QVERIFY(text.contains("Fingerprint for the key received from server: 9f:86:d0:81."));
            QVERIFY(text.contains("Key length: 256 bits."));
            QVERIFY(details.contains("Key type: ssh-ed25519"));
            QVERIFY(details.contains("SHA-256"));
            // Cancel is the default button, so pressing Enter refuses an unknown key.
            QCOMPARE(defaultButton, QMessageBox::Cancel);
        }
    }

    // Only the naming and tab audit, without Walk's resizing. Index 1 is the SSH page, checked
    // with SSH off and on and with the second authentication method chosen.
    void accessibleOnBothPages() {
        TPostgresLogonForm form(*Factory->GetLogon());
        form.show();
        QStringList problems = AuditAccessibility(&form, "LogonForm/General");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        Child<QTabWidget>(&form, "pgcLogon")->setCurrentIndex(1);
        for (bool ssh : {false, true}) {
            Child<QCheckBox>(&form, "chkUseSSH")->setChecked(ssh);
            Child<QComboBox>(&form, "cbbSSHAuth")->setCurrentIndex(1);
            problems = AuditAccessibility(&form, "LogonForm/SSH");
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        }
    }
};

QTEST_MAIN(LogonFormTest)
#include "LogonFormTest.moc"
