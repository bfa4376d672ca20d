/*
 * A read-only window that shows the rows of one SELECT in a grid through a cursor model, with a
 * navigator toolbar, a record count label and an error label. ShowData opens the rows on one
 * session. When given a count statement, it also runs that statement on a second session under a
 * statement timeout. ShowId ties each callback to the call that started it, so results of an older
 * ShowData are dropped. The busy cursor stays up from ShowData until the rows have opened.
 */
#include "sqlwindow/ViewDataForm.h"

#include "base/Log.h"
#include "postgres/client/PgConnection.h"
#include "sqlwindow/CloseButton.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/PanDBGrid.h"
#include "sqlwindow/SqlSession.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quandrel {

TViewDataForm::TViewDataForm(QWidget* parent) : QWidget(parent) {
    setObjectName("ViewDataForm");
    setWindowTitle("View Data");
    resize(640, 420);
    DataModel = new TCursorModel(this);
    DataModel->SetEditingAllowed(false);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    dbnvgr1 = new QToolBar(this);
    dbnvgr1->setObjectName("dbnvgr1");
    // Adds a toolbar action connected to fn, and names and labels its button so tests and
    // accessibility tools can find it.
    auto nav = [this](const char* name, const QString& text, const QString& tip, auto fn) {
        QAction* a = dbnvgr1->addAction(text);
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, fn);
        if (auto* b = dbnvgr1->widgetForAction(a)) {
            b->setObjectName(QString("dbnvgr1_") + name);
            b->setAccessibleName(tip);
        }
    };
    // Moves the grid to row to, clamped to the rows loaded, keeping the current column or column 0
    // when there is none. Nothing happens on an empty model. Example: Prior on row 0 asks for -1
    // and stays on row 0.
    auto move = [this](int to) {
        if (!DataModel->rowCount()) return;
        const int col = std::max(0, grdData->currentIndex().column());
        grdData->setCurrentIndex(DataModel->index(std::clamp(to, 0, DataModel->rowCount() - 1), col));
    };
    nav("First", "|<", "First record", [move] { move(0); });
    nav("Prior", "<", "Prior record", [this, move] { move(grdData->currentIndex().row() - 1); });
    nav("Next", ">", "Next record", [this, move] { move(grdData->currentIndex().row() + 1); });
    // The rows come as the grid scrolls: the last one is fetched first.
    nav("Last", ">|", "Last record", [this, move] {
        // The move waits for FetchAll's callback, so it uses the row count after the fetch; the
        // callback's error text is ignored.
        DataModel->FetchAll([move, this](const QString&) { move(DataModel->rowCount() - 1); });
    });
    top->addWidget(dbnvgr1);
    txtCount = new QLabel(this);
    txtCount->setObjectName("txtCount");
    top->addWidget(txtCount, 1);
    root->addLayout(top);

    grdData = new TPanDBGrid(this);
    grdData->setObjectName("grdData");
    grdData->setAccessibleName("Table data");
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->setTabKeyNavigation(false); // read-only: Tab goes on to the next control
    grdData->setModel(DataModel);
    root->addWidget(grdData, 1);

    lblError = new QLabel(this);
    lblError->setObjectName("lblError");
    lblError->setStyleSheet("color: red");
    lblError->setWordWrap(true);
    lblError->hide();
    root->addWidget(lblError);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    btnClose = NewCloseButton(this);
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    setTabOrder(grdData, btnClose);
}

TViewDataForm::~TViewDataForm() {
    // The override cursor is popped only if this form pushed it and the rows never arrived.
    if (Waiting) QGuiApplication::restoreOverrideCursor();
    if (Session) Session->Cancel();
    if (CountSession) CountSession->Cancel();
    // The model is deleted before the sessions it reads through; each session's destructor then
    // waits for its worker thread.
    delete DataModel;
    DataModel = nullptr;
    delete Session;
    delete CountSession;
}

void TViewDataForm::EnsureSessions() {
    if (Session) return;
    Session = new TSqlSession(TargetConnectParams(), this);
    CountSession = new TSqlSession(TargetConnectParams(), this);
    DataModel->SetSession(Session);
}

void TViewDataForm::ShowTable(const QString& schema, const QString& table) {
    setWindowTitle("View Data - " + (schema.isEmpty() ? table : schema + "." + table));
    const std::string name =
        (schema.trimmed().isEmpty() ? std::string() : PgQuoteIdent(schema.toStdString()) + ".") +
        PgQuoteIdent(table.toStdString());
    ShowData(QString::fromStdString("select * from " + name),
             QString::fromStdString("select count(*) from " + name));
}

void TViewDataForm::ShowData(const QString& sql, const QString& countSql) {
    EnsureSessions();
    // Each call takes a new id; callbacks of earlier calls return at once.
    const int id = ++ShowId;
    LastError.clear();
    lblError->hide();
    txtCount->clear();
    // Waiting keeps the busy cursor pushed only once, however many ShowData calls come before the
    // rows open, because Qt stacks override cursors.
    if (!Waiting) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    Waiting = true;
    DataModel->Open(sql, [this, id](const QString& error) {
        if (id != ShowId) return;
        Waiting = false;
        QGuiApplication::restoreOverrideCursor();
        if (id != ShowId) return;
        if (!error.isEmpty()) {
            LastError = error;
            lblError->setText(error);
            lblError->show();
        } else
            grdData->NarrowWideColumns();
        emit DataShown();
    });
    if (countSql.isEmpty()) return;
    Counting = true;
    auto count = std::make_shared<qint64>(-1);
    const std::string statement = countSql.toStdString();
    CountSession->Post(
        [count, statement](TPgConnection& c) {
            // The timeout is set on the count connection itself, so it holds for this count and
            // for later ones on that connection.
            c.Exec("set statement_timeout = " + std::to_string(CountTimeoutMs));
            *count = std::stoll(c.Exec(statement).Value(0, 0));
        },
        [this, count, id](const QString& error) {
            // A count for an older call is ignored, and Counting is left as the newer call set it.
            if (id != ShowId) return;
            Counting = false;
            // A count that fails or runs out of time is switched off: the rows stay, no count.
            if (error.isEmpty() && *count >= 0)
                txtCount->setText(QString::number(*count) + " Records");
            else
                TLog::GetLogger().Debug("TViewDataForm.Count off: " + error.toStdString());
            emit CountFinished();
        });
}

QString TViewDataForm::CountText() const {
    return txtCount->text();
}

} // namespace quandrel
