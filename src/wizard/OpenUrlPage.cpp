#include "wizard/OpenUrlPage.h"

#include "wizard/WizardMessages.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace quandrel {

TOpenUrlPage::TOpenUrlPage(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("OpenUrlPage");
    Form = new TOpenUrlForm(NextButton(), this);
    Form->ShowMessage = [this](const QString& t) { TWizardMessages::Show(this, t.toStdString()); };
    WorkLayout()->addWidget(Form);
    WorkLayout()->addStretch(1);

    // A download going on is stopped (and waited for) before the page goes away.
    CanClose = [this] {
        Controller().Stop();
        Controller().WaitForFinished(5000);
        return true;
    };

    QWidget* order[] = {Form->btnStopSave, BackButton(), NextButton(), CancelButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TOpenUrlPage::WhenDownloaded(std::function<void()> done) {
    if (!Form->CheckInput()) return;
    bool need = false;
    const auto check = Controller().ValidateDownload(&need);
    // No file yet, or one this page did not complete: download it, then go on.
    if (need || (check.Focus == TOpenUrlController::fFile && !Controller().IsRunning())) {
        Form->DownloadThen(std::move(done));
        return;
    }
    if (Form->Report(check)) done();
}

} // namespace quandrel
