// The wizard's source page on a large N-Triples file: the time from entering the file name (the
// edit's Return) until the row preview grid holds its rows, for a cold load (nothing cached: the
// first batch is read, the line count taken, the classes counted) and for the same file again.
// The file is generated here.   bench_wizard_preview [--mb N] [--file PATH]
// Reference: the preview should be filled in under 1 s.
#include "rdf/table/RdfFileStructCache.h"
#include "textio/TxtFileLineCounter.h"
#include "wizard/ConvertWizard.h"
#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace quandrel;
using Clock = std::chrono::steady_clock;

namespace {

void Generate(const std::string& path, long long bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::string line;
    long long written = 0;
    char buf[512];
    for (long long i = 0; written < bytes; ++i) {
        int n;
        switch (i % 4) {
        case 0:
            n = std::snprintf(buf, sizeof buf,
                              "<http://example.org/s%lld> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> "
                              "<http://example.org/Thing%lld> .\n",
                              i / 4, (i / 4) % 7);
            break;
        case 1:
            n = std::snprintf(buf, sizeof buf,
                              "<http://example.org/s%lld> <http://example.org/name> \"Name number %lld\" .\n",
                              i / 4, i);
            break;
        case 2:
            n = std::snprintf(
                buf, sizeof buf,
                "<http://example.org/s%lld> <http://example.org/born> \"%02lld/%02lld/19%02lld\" .\n", i / 4,
                1 + i % 28, 1 + i % 12, i % 100);
            break;
        default:
            n = std::snprintf(
                buf, sizeof buf,
                "<http://example.org/s%lld> <http://example.org/knows> <http://example.org/s%lld> .\n", i / 4,
                (i * 7) % 100000);
        }
        std::fwrite(buf, 1, n, f);
        written += n;
    }
    std::fclose(f);
}

double Choose(TConvertWizard& w, const QString& file) {
    TWizardDlg* page = w.Dialogs[0];
    auto* edit = page->findChild<QLineEdit*>("edtDataFile");
    auto* grid = page->findChild<QTableView*>("grdData");
    edit->clear();
    QApplication::processEvents();
    const auto t0 = Clock::now();
    edit->setText(file);
    emit edit->editingFinished(); // what Return or leaving the field does
    while (!(grid->model() && grid->model()->rowCount() > 0))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    long long mb = 100;
    std::string file;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--mb"))
            mb = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--file"))
            file = argv[++i];
    }
    QApplication app(argc, argv);
    TWizardMessages::Sink = [](const std::string& m) { std::fprintf(stderr, "message: %s\n", m.c_str()); };
    bool made = false;
    if (file.empty()) {
        file = (std::filesystem::temp_directory_path() /
                ("quandrel-wizard-bench-" + std::to_string(::getpid()) + ".nt"))
                   .string();
        const auto g0 = Clock::now();
        Generate(file, mb * 1000 * 1000);
        made = true;
        std::printf("generated %s: %lld bytes in %.2f s\n", file.c_str(),
                    static_cast<long long>(std::filesystem::file_size(file)),
                    std::chrono::duration<double>(Clock::now() - g0).count());
    }
    auto w = NewConvertWizard(false);
    w->Start();
    const double cold = Choose(*w, QString::fromStdString(file));
    auto* grid = w->Dialogs[0]->findChild<QTableView*>("grdData");
    const int rows = grid->model()->rowCount();
    const bool noted = w->Dialogs[0]->findChild<QLabel*>("lblPreviewNote")->isVisible();
    // The same unchanged file in a new wizard: the structure cache and the line count serve it.
    auto again = NewConvertWizard(false);
    again->Start();
    const double warm = Choose(*again, QString::fromStdString(file));
    again.reset();
    std::printf("source page preview, %lld MB N-Triples: cold %.3f s, again %.3f s (%d rows shown, "
                "first-batch note %s); reference: under 1 s\n",
                mb, cold, warm, rows, noted ? "shown" : "missing");
    w.reset();
    if (made) std::filesystem::remove(file);
    return 0;
}
