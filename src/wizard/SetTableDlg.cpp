/*
 * Builds the wizard page where the user picks the destination schema, table and load type, an
 * optional SQL script file with its encoding, and how file columns map to table fields. The
 * constructor adds a grid of controls, then the column-map grid and its select buttons, to the
 * work area that TWizardDlg provides, and finally sets the Tab order. Each control gets an object
 * name, so other code can look it up with findChild. Apart from the SQL file browse button, no
 * control here is connected to any behaviour.
 */
#include "wizard/SetTableDlg.h"

#include "engine/LoadType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quandrel {

// Every widget is parented to the dialog, so Qt deletes it with the dialog; the layouts are placed
// inside WorkLayout(), which sits in the base class's scroll area.
TSetTableDlg::TSetTableDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SetTableDlg");
    auto* grid = new QGridLayout;
    WorkLayout()->addLayout(grid);

    auto* lblSchema = new QLabel("&Schema", this);
    lblSchema->setObjectName("lblDestSchema");
    auto* cbbSchema = new QComboBox(this);
    cbbSchema->setObjectName("cbbDestSchema");
    lblSchema->setBuddy(cbbSchema);
    grid->addWidget(lblSchema, 0, 0);
    grid->addWidget(cbbSchema, 0, 1);

    auto* lblTable = new QLabel("&Table", this);
    lblTable->setObjectName("lblDestTable");
    auto* cbbTable = new QComboBox(this);
    cbbTable->setObjectName("cbbDestTable");
    // The combo box stays at least 24 characters wide, whatever length the table names have, so a
    // short or empty list does not shrink it.
    cbbTable->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbTable->setMinimumContentsLength(24);
    lblTable->setBuddy(cbbTable);
    auto* btnNew = new QPushButton("Create Ne&w Table...", this);
    btnNew->setObjectName("btnNewTable");
    btnNew->setToolTip("Create New Table");
    // With autoDefault off, a focused button does not take over Enter, so Enter still reaches the
    // dialog's default Next button; the other page buttons are set the same way.
    btnNew->setAutoDefault(false);
    auto* btnRefresh = new QPushButton("Re&fresh", this);
    btnRefresh->setObjectName("btnRefreshTables");
    btnRefresh->setToolTip("Refresh Tables");
    btnRefresh->setAccessibleName("Refresh Tables");
    btnRefresh->setAutoDefault(false);
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(cbbTable, 1);
    tableRow->addWidget(btnNew);
    tableRow->addWidget(btnRefresh);
    grid->addWidget(lblTable, 1, 0);
    // The table row spans columns 1 to 3, so it lines up under the load type and update key cells
    // of the next row.
    grid->addLayout(tableRow, 1, 1, 1, 3);

    auto* lblLoad = new QLabel("&Load Type", this);
    lblLoad->setObjectName("lblLoadType");
    auto* cbbLoad = new QComboBox(this);
    cbbLoad->setObjectName("cbbLoadType");
    // Items are added in AllLoadTypes order, so a combo box index is also that load type's
    // position in AllLoadTypes.
    for (TLoadType t : AllLoadTypes)
        cbbLoad->addItem(QString::fromStdString(LoadTypeName(t)));
    lblLoad->setBuddy(cbbLoad);
    grid->addWidget(lblLoad, 2, 0);
    grid->addWidget(cbbLoad, 2, 1);

    auto* lblKey = new QLabel("Update &Key", this);
    lblKey->setObjectName("lblUpdateKey");
    auto* cbbKey = new QComboBox(this);
    cbbKey->setObjectName("cbbUpdateKey");
    cbbKey->setEditable(true);
    lblKey->setBuddy(cbbKey);
    cbbKey->lineEdit()->setAccessibleName("Update Key"); // its text field is read out on its own
    // The update key label and box start hidden; nothing in this constructor shows them.
    lblKey->hide();
    cbbKey->hide();
    grid->addWidget(lblKey, 2, 2);
    grid->addWidget(cbbKey, 2, 3);

    auto* chkSql = new QCheckBox("Save To S&QL File", this);
    chkSql->setObjectName("chkSaveToSql");
    auto* edtSql = new QLineEdit(this);
    edtSql->setObjectName("edtSqlFile");
    edtSql->setAccessibleName("SQL file");
    edtSql->setEnabled(false);
    auto* btnSql = new QToolButton(this);
    btnSql->setObjectName("btnSqlFile");
    btnSql->setText("...");
    btnSql->setAccessibleName("Choose the SQL file");
    btnSql->setEnabled(false);
    // toggled passes the checked state straight to setEnabled, so the browse button follows the
    // check box.
    connect(chkSql, &QCheckBox::toggled, btnSql, &QWidget::setEnabled);
    // The dialog opens at the path already typed. If the user types a name with no extension, the
    // default suffix makes it end in .sql. Cancel or an empty selection leaves the text unchanged,
    // and only the first selected file is used.
    connect(btnSql, &QToolButton::clicked, this, [this, edtSql] {
        QFileDialog dlg(this, "Save To SQL File", edtSql->text(), "SQL files (*.sql)");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix("sql");
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            edtSql->setText(dlg.selectedFiles().first());
    });
    auto* sqlRow = new QHBoxLayout;
    sqlRow->addWidget(edtSql, 1);
    sqlRow->addWidget(btnSql);
    grid->addWidget(chkSql, 3, 0);
    grid->addLayout(sqlRow, 3, 1);
    auto* lblEnc = new QLabel("&Encoding", this);
    lblEnc->setObjectName("lblEncoding");
    auto* cbbEnc = new QComboBox(this);
    cbbEnc->setObjectName("cbbEncoding");
    // The encoding choices keep this fixed order, so index 0 is ANSI and index 3 is Unicode; the
    // box starts disabled.
    cbbEnc->addItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
    cbbEnc->setEnabled(false);
    lblEnc->setBuddy(cbbEnc);
    grid->addWidget(lblEnc, 3, 2);
    grid->addWidget(cbbEnc, 3, 3);
    // Only column 1 stretches, so the schema, table and SQL file fields take the extra width.
    grid->setColumnStretch(1, 1);

    auto* lblMap = new QLabel("Columns &Map", this);
    lblMap->setObjectName("lblColumnsMap");
    WorkLayout()->addWidget(lblMap);
    // The map grid starts with no rows and has five columns, in the order of the heading labels
    // below.
    auto* grd = new QTableWidget(0, 5, this);
    grd->setObjectName("grdFields");
    grd->setAccessibleName("Columns Map");
    grd->setHorizontalHeaderLabels({"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF"});
    grd->verticalHeader()->hide();
    grd->horizontalHeader()->setStretchLastSection(true);
    grd->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grd->setColumnWidth(1, 150);
    grd->setColumnWidth(2, 150);
    // Column 3 is as wide as its heading text plus 24 pixels of room, so the heading is not cut
    // off at the current font.
    grd->setColumnWidth(3, grd->fontMetrics().horizontalAdvance("Date/Number Format") + 24);
    grd->setMinimumHeight(160);
    lblMap->setBuddy(grd);
    // The stretch factor gives the map grid the page's extra height.
    WorkLayout()->addWidget(grd, 1);
    auto* mapButtons = new QHBoxLayout;
    auto* btnAll = new QPushButton("Select &All", this);
    btnAll->setObjectName("btnSelectAll");
    btnAll->setAutoDefault(false);
    auto* btnNone = new QPushButton("Select N&one", this);
    btnNone->setObjectName("btnSelectNone");
    btnNone->setAutoDefault(false);
    mapButtons->addWidget(btnAll);
    mapButtons->addWidget(btnNone);
    mapButtons->addStretch(1);
    WorkLayout()->addLayout(mapButtons);

    // setTabOrder links each widget to the next. With 16 entries the loop makes 15 calls, and the
    // condition i + 1 < size keeps order[i + 1] in range.
    QWidget* order[] = {cbbSchema, cbbTable,     btnNew,       btnRefresh,    cbbLoad, cbbKey,
                        chkSql,    edtSql,       btnSql,       cbbEnc,        grd,     btnAll,
                        btnNone,   BackButton(), NextButton(), CancelButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

} // namespace quandrel
