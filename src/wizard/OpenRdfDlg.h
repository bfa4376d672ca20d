#pragma once
// The source step of a wizard: the RDF file, how its triples are seen, its text and a preview of
// the rows the conversion reads.
#include "wizard/WizardDlg.h"

namespace quandrel {

class TOpenRdfDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenRdfDlg(QWidget* parent = nullptr);
    // "RDF files (*.nt *.nt.gz ...);;All files (*.*) (*)": every file a loader reads, plain and
    // compressed, in Qt's notation.
    static QString FileFilter();
};

} // namespace quandrel
