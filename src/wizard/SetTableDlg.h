#pragma once
// The target step: schema, table, load type, update key, SQL script output, and the column map.
#include "wizard/WizardDlg.h"

namespace quandrel {

class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget* parent = nullptr);
};

} // namespace quandrel
