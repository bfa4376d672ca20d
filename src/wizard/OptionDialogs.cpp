#include "wizard/OptionDialogs.h"

#include "base/Places.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "session/ConvertMiscOptions.h"
#include "wizard/WizardMessages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quandrel {

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("SelectSourceFileTypeDlg");
    setWindowTitle("Select Convert Type");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Source Type", this));
    auto* from = new QGroupBox("From", this);
    from->setObjectName("rgSourceFrom");
    auto* fromLayout = new QHBoxLayout(from);
    From = new QButtonGroup(from);
    int id = 0;
    for (const char* item : {"&File", "&Url"}) {
        auto* rb = new QRadioButton(item, from);
        rb->setObjectName(id == 0 ? "rbFile" : "rbUrl");
        From->addButton(rb, id++);
        fromLayout->addWidget(rb);
    }
    From->button(0)->setChecked(true);
    layout->addWidget(from);
    Format = new QGroupBox("Format", this);
    Format->setObjectName("rgSourceFormat");
    auto* fmtLayout = new QHBoxLayout(Format);
    for (const char* item : {"TXT", "CSV", "TSV", "Excel", "XML", "JSON"})
        fmtLayout->addWidget(new QRadioButton(item, Format));
    layout->addWidget(Format);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        FConfirmed = true;
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void TSelectSourceFileTypeDlg::HideFormatChoice() {
    Format->hide();
    adjustSize();
}

std::string TSelectSourceFileTypeDlg::GetSourceFrom() const {
    auto* b = From->checkedButton();
    return b ? b->text().remove('&').toStdString() : std::string();
}

TLoadOptionDlg::TLoadOptionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("LoadOptionDlg");
    setWindowTitle("Options");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Default &Field Type", this);
    Types = new QComboBox(this);
    Types->setObjectName("cbbDefaultFieldType");
    label->setBuddy(Types);
    TPostgresTableCreator creator;
    for (const auto& t : creator.DataTypes)
        Types->addItem(QString::fromStdString(t));
    const int i = Types->findText(QString::fromStdString(creator.DefaultColumnType));
    Types->setCurrentIndex(i >= 0 ? i : Types->findText("varchar(255)"));
    row->addWidget(label);
    row->addWidget(Types, 1);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    box->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &TLoadOptionDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    if (parent) move(parent->geometry().center() - rect().center());
}

void TLoadOptionDlg::accept() {
    TDBImportSettings::DefaultFieldType = Types->currentText().toStdString();
    try {
        TDBImportSettings::SaveToFile(TPlaces::ConfigIniFile());
    } catch (const std::exception& e) {
        TWizardMessages::Show(this, e.what());
        return;
    }
    QDialog::accept();
}

} // namespace quandrel
