#pragma once
// The wizard's address step: the Open Url form (address, local file, "Save File" and "Stop", the
// download's progress) in the wizard's frame. Next goes on once the file is complete, downloading
// it first when needed.
#include "wizard/WizardDlg.h"
#include "wizard/remote/OpenUrlDlg.h"

#include <functional>

namespace quandrel {

class TOpenUrlPage : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenUrlPage(QWidget* parent = nullptr);
    TOpenUrlController& Controller() { return Form->Controller(); }

    // Calls done once the file is complete: at once, or after the download this starts. A problem
    // is shown and its field focused instead.
    void WhenDownloaded(std::function<void()> done);
    void StartDownload() { Form->StartDownload(); }

    TOpenUrlForm* Form;
};

} // namespace quandrel
