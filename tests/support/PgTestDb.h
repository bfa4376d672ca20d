#pragma once
// A private database per test program, created on the test server and dropped afterwards; the
// server is the one PGHOST, PGPORT, PGUSER and PGPASSWORD name.
#include "postgres/client/PgConnection.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace quandrel::testing {

inline std::string EnvOr(const char* name, const std::string& fallback = "") {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

inline TPgConnectParams ServerParams(const std::string& database = "postgres") {
    TPgConnectParams p;
    p.Host = EnvOr("PGHOST", "127.0.0.1");
    p.Port = EnvOr("PGPORT", "5432");
    p.User = EnvOr("PGUSER", "postgres");
    p.Password = EnvOr("PGPASSWORD");
    p.Database = database;
    return p;
}

// Creates database <prefix>_<process id> (dropping a stale one first) and drops it when destroyed.
// The process id keeps test processes that run side by side apart.
class TScratchDatabase {
public:
    explicit TScratchDatabase(const std::string& prefix) : Name(prefix + "_" + std::to_string(::getpid())) {
        Admin.Open(ServerParams("postgres"));
        Admin.Exec("DROP DATABASE IF EXISTS " + PgQuoteIdent(Name) + " WITH (FORCE)");
        Admin.Exec("CREATE DATABASE " + PgQuoteIdent(Name) + " ENCODING 'UTF8' TEMPLATE template0");
    }
    ~TScratchDatabase() {
        try {
            Admin.Exec("DROP DATABASE IF EXISTS " + PgQuoteIdent(Name) + " WITH (FORCE)");
        } catch (...) {
        }
    }
    TPgConnectParams Params() const { return ServerParams(Name); }
    std::unique_ptr<TPgConnection> Connect() const {
        auto c = std::make_unique<TPgConnection>();
        c->Open(Params());
        return c;
    }
    const std::string Name;
    TPgConnection Admin;
};

} // namespace quandrel::testing
