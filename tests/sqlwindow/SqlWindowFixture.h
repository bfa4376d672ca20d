#pragma once
// The target database of the SQL window tests: a database of their own on the private cluster
// (PGHOST, PGPORT, PGUSER, PGPASSWORD), logged on through the application's target factory.
#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "postgres/PostgresClasses.h"
#include "postgres/client/PgConnection.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

namespace quandrel::test {

inline std::string Env(const char* name, const char* def) {
    const char* v = std::getenv(name);
    return v && *v ? v : def;
}

class TTargetDatabase {
public:
    // name: the database the tests own; dropped and made again.
    explicit TTargetDatabase(const std::string& name) : Name(name) {
        const QString config = QDir::temp().filePath(
            QString("quandrel_sqlwindow_cfg_%1").arg(QCoreApplication::applicationPid()));
        QDir(config).removeRecursively();
        qputenv("QUANDREL_CONFIG_HOME", config.toUtf8());
        RegisterPostgresClasses();
        TPgConnection admin;
        admin.Open(Params("postgres"));
        admin.Exec("drop database if exists " + PgQuoteIdent(Name) + " with (force)");
        admin.Exec("create database " + PgQuoteIdent(Name));
        Factory = std::make_unique<TDBObjectFactory>("Postgres");
        Factory->LogonFromParams({"server=" + Env("PGHOST", "127.0.0.1"), "port=" + Env("PGPORT", "5432"),
                                  "username=" + Env("PGUSER", "postgres"),
                                  "password=" + Env("PGPASSWORD", ""), "database=" + Name});
        TAppGlobals::PublishDBObjects(nullptr, Factory.get(), nullptr, nullptr);
        Direct.Open(Params(Name));
    }
    ~TTargetDatabase() { TAppGlobals::PublishDBObjects(nullptr, nullptr, nullptr, nullptr); }

    TPgConnectParams Params(const std::string& db) const {
        TPgConnectParams p;
        p.Host = Env("PGHOST", "127.0.0.1");
        p.Port = Env("PGPORT", "5432");
        p.User = Env("PGUSER", "postgres");
        p.Password = Env("PGPASSWORD", "");
        p.Database = db;
        return p;
    }
    // A connection of the test's own, to set up tables and check what the window wrote.
    TPgConnection& Sql() { return Direct; }
    std::string Scalar(const std::string& sql) { return Direct.Exec(sql).Value(0, 0); }

    const std::string Name;
    std::unique_ptr<TDBObjectFactory> Factory;

private:
    TPgConnection Direct;
};

// Waits for a signal already being watched; true when it came in time.
inline bool WaitFor(QSignalSpy& spy, int ms = 20000) {
    return !spy.isEmpty() || spy.wait(ms);
}

} // namespace quandrel::test
