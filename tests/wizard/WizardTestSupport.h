#pragma once
// What the wizard's window tests share: a scratch database on the private server published as the
// application's target side, recorded page messages, the fixture files, and helpers to act on a
// modal dialog once it is up.
#include "GuiTestSupport.h"
#include "PgTestDb.h"
#include "session/DBObjectFactory.h"
#include "app/Quandrel.h"
#include "base/AppGlobals.h"
#include "postgres/client/PgConnection.h"
#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quandrel::test {

using quandrel::testing::ServerParams;
using quandrel::testing::TScratchDatabase;

// The fixtures are copied into a scratch folder: a run writes its bad-record file beside the source.
inline QString& FixtureDir() {
    static QString dir = QString(QUANDREL_TEST_DATA) + "/wizard";
    return dir;
}
inline QString Fixture(const char* name) {
    return FixtureDir() + "/" + name;
}

// A database of its own on the test server, the target side of the application while it lives.
class TWizardTestTarget {
public:
    explicit TWizardTestTarget(const std::string& prefix) : Scratch(prefix), Name(Scratch.Name) {
        qputenv("QUANDREL_DATA_HOME", Home.path().toUtf8());
        qputenv("QUANDREL_CONFIG_HOME", Home.path().toUtf8());
        RunModuleStartup();
        QDir data(Home.filePath("data"));
        data.mkpath(".");
        for (const QString& f : QDir(FixtureDir()).entryList(QDir::Files))
            QFile::copy(FixtureDir() + "/" + f, data.filePath(f));
        FixtureDir() = data.path();
        const auto p = ServerParams(Name);
        Target = std::make_unique<TDBObjectFactory>("Postgres");
        Target->LogonFromParams({"postgres_server=" + p.Host, "port=" + p.Port, "username=" + p.User,
                                 "password=" + p.Password, "database=" + Name});
        Convert = std::make_unique<TDBConvertObjectFactory>(Target->GetConnection());
        TAppGlobals::PublishDBObjects(nullptr, Target.get(), nullptr, Convert.get());
        Db.Open(p);
        TWizardMessages::Sink = [this](const std::string& m) { Messages.push_back(m); };
    }
    ~TWizardTestTarget() {
        TWizardMessages::Sink = nullptr;
        TAppGlobals::PublishDBObjects(nullptr, nullptr, nullptr, nullptr);
        Db.Close();
        Convert.reset();
        Target.reset();
    }
    std::string LastMessage() const { return Messages.empty() ? std::string() : Messages.back(); }
    // The rows of a query, tab-joined, sorted.
    std::vector<std::string> Rows(const std::string& sql) {
        auto r = Db.Exec(sql);
        std::vector<std::string> out;
        for (std::int64_t i = 0; i < r.RowCount(); ++i) {
            std::string line;
            for (int c = 0; c < r.ColumnCount(); ++c)
                line += (c ? "\t" : "") + r.Value(i, c);
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    QTemporaryDir Home;
    TScratchDatabase Scratch; // dropped after everything below has let go of it
    const std::string Name;
    TPgConnection Db;
    std::unique_ptr<TDBObjectFactory> Target;
    std::unique_ptr<TDBConvertObjectFactory> Convert;
    std::vector<std::string> Messages;
};

// Runs fn on the modal dialog of class T as soon as it is up (polled, since the dialog opens
// inside the call that the test makes next).
template <class T> void WhenModal(std::function<void(T*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(dlg);
        }
    });
    timer->start();
}

// The rows `quandrel-rdf FILE args...` prints (header dropped), sorted.
inline std::vector<std::string> ReaderRows(const QString& file, const QStringList& args) {
    QProcess p;
    p.start(QString(QUANDREL_BINARY_DIR) + "/apps/quandrel-rdf/quandrel-rdf", QStringList{file} + args);
    p.waitForFinished(60000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) lines.removeFirst();
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// A one-file HTTP server on 127.0.0.1 (its own thread): every GET gets the body, HEAD the headers.
// The address pages of both wizards download from it.
class TLocalHttpServer {
public:
    explicit TLocalHttpServer(std::string body) : Body(std::move(body)) {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        ::listen(Fd, 8);
        Thread = std::thread([this] { Serve(); });
    }
    ~TLocalHttpServer() {
        Stop = true;
        ::shutdown(Fd, SHUT_RDWR);
        ::close(Fd);
        Thread.join();
    }
    QString Url(const QString& path) const { return QString("http://127.0.0.1:%1/%2").arg(Port).arg(path); }
    std::atomic<int> Gets{0};

private:
    void Serve() {
        while (!Stop) {
            int c = ::accept(Fd, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, n);
            }
            const bool head = req.rfind("HEAD", 0) == 0;
            std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/n-triples\r\nContent-Length: " +
                              std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n";
            if (!head) {
                ++Gets;
                out += Body;
            }
            for (std::size_t sent = 0; sent < out.size();) {
                ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }
    std::string Body;
    int Fd = -1;
    int Port = 0;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

} // namespace quandrel::test
