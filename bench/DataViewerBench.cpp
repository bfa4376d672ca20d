// The data viewer on a table of 1,000,000 rows: time from opening the window until the grid has
// painted its first rows, next to the target of 0.5 s. Also how many rows came from the server by
// then. Needs the server named by PGHOST/PGPORT/PGUSER/PGPASSWORD; runs offscreen unless
// QT_QPA_PLATFORM says otherwise.
//   bench_dataviewer [--runs N]
#include "BenchSupport.h"
#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "postgres/PostgresClasses.h"
#include "postgres/client/PgConnection.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/PanDBGrid.h"
#include "sqlwindow/ViewDataForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace quandrel;

namespace {

// Quits the loop at the first paint of the grid that shows rows.
class TPaintWatch : public QObject {
public:
    TPaintWatch(TPanDBGrid* grid, QEventLoop* loop) : Grid(grid), Loop(loop) {}
    // Set once, at the first paint with rows. After the loop it tells that paint apart from the 30
    // s timeout.
    bool Painted = false;

protected:
    // Installed on the grid's viewport, where a scroll area paints its rows. It reacts only to the
    // first Paint event seen while the model already has rows. The base filter is called and its
    // result (false) returned, so that paint still happens. The quit is queued with a zero-delay
    // timer, so the loop ends after this paint finishes rather than inside the handler. Every
    // other event passes through untouched.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && Grid->model() && Grid->model()->rowCount() > 0 && !Painted) {
            const bool r = QObject::eventFilter(o, e);
            Painted = true;
            QTimer::singleShot(0, Loop, &QEventLoop::quit);
            return r;
        }
        return false;
    }

private:
    TPanDBGrid* Grid;
    QEventLoop* Loop;
};

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen at construction.
    // This lets the bench run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    // Stops one short of argc, so argv[++i] always has a value; a trailing "--runs" with no number
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[++i]);

    const std::string db = "quandrel_bench_dataviewer";
    TPgConnectParams p = bench::ServerParams("postgres");
    try {
        TPgConnection admin;
        admin.Open(p);
        // The database is made only when absent and is never dropped, so later runs reuse it and
        // its table.
        if (admin.Exec("select count(*) from pg_database where datname = $1", {db}).Value(0, 0) == "0")
            admin.Exec("create database " + PgQuoteIdent(db));
        p.Database = db;
        TPgConnection c;
        c.Open(p);
        c.Exec("create table if not exists big_t (id int primary key, t text)");
        // Refilled only when the count is not exactly 1,000,000; a partly filled table is
        // truncated and filled again. The analyze gives the planner fresh statistics for the full
        // table.
        if (c.Exec("select count(*) from big_t").Value(0, 0) != "1000000") {
            c.Exec("truncate big_t");
            c.Exec("insert into big_t select g, md5(g::text) from generate_series(1, 1000000) g");
            c.Exec("analyze big_t");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dataviewer: %s\n", e.what());
        return 1;
    }
    RegisterPostgresClasses();
    TDBObjectFactory factory("Postgres");
    // Same server and credentials as the admin connection, with the bench database as the target.
    factory.LogonFromParams({"server=" + p.Host, "port=" + p.Port, "username=" + p.User,
                             "password=" + p.Password, "database=" + db});
    TAppGlobals::PublishDBObjects(nullptr, &factory, nullptr, nullptr);

    std::vector<double> times;
    int rowsAtPaint = 0, fetches = 0;
    for (int r = 0; r < runs; ++r) {
        QEventLoop loop;
        QElapsedTimer clock;
        // Started before the form is constructed, so window creation, the query and the first
        // paint all count.
        clock.start();
        auto* form = new TViewDataForm();
        form->resize(900, 600);
        TPaintWatch watch(form->Grid(), &loop);
        form->Grid()->viewport()->installEventFilter(&watch);
        form->show();
        form->ShowTable("public", "big_t");
        // Fallback so a grid that never shows rows cannot hang the bench; Painted then stays
        // false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        times.push_back(clock.elapsed() / 1000.0);
        // Overwritten each run, so only the last run's counts are printed.
        rowsAtPaint = form->Model()->rowCount();
        fetches = form->Model()->FetchCount();
        if (!watch.Painted) {
            std::fprintf(stderr, "bench_dataviewer: no rows painted within 30 s\n");
            return 1;
        }
        delete form;
    }
    // Median is times[size/2]: with 5 runs that is index 2, the third fastest; with an even count
    // it is the upper of the two middle values.
    std::sort(times.begin(), times.end());
    std::printf("data viewer on 1,000,000 rows, first rows painted: median %.3f s, best %.3f s over %d runs "
                "(target < 0.5 s)\n",
                times[times.size() / 2], times.front(), runs);
    std::printf("rows read from the server by then: %d in %d FETCH(es) (the table has 1,000,000)\n",
                rowsAtPaint, fetches);
    // Unpublishes the factory before the local factory is destroyed on return.
    TAppGlobals::PublishDBObjects(nullptr, nullptr, nullptr, nullptr);
    return 0;
}
