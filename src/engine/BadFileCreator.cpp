/*
 * Keeps the rows a load rejects in a comma-separated file, in their source form, one file per
 * item. StartCreate fixes the path and the column names from the reader, but the file itself is
 * only opened by the first WriteRow or AppendText. Each row is flushed as it is written, and a row
 * that cannot be kept raises EWriteAborted through LostRows. Finish closes an item that ended
 * normally. EndCreate closes the file and removes it when no row went in, so only files that hold
 * rejected rows stay on disk.
 */
#include "engine/BadFileCreator.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/StrUtil.h"
#include "engine/DataReader.h"
#include "engine/DataWriter.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quandrel {

namespace fs = std::filesystem;

namespace {
// True when a new file can be created in the folder of `path`. Probes with a scratch file so an
// earlier bad-record file is left intact for its .bak copy.
bool FolderWritable(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    // A path with no folder part is probed in the current directory.
    if (folder.empty()) folder = ".";
    // The process id in the probe's name keeps two loads running at once from creating the same
    // scratch file.
    std::string probe = (folder / (".quandrel-probe-" + std::to_string(getpid()))).string();
    // O_EXCL makes the open fail if a file of that name is already there, so an existing file is
    // never opened or truncated by the probe.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

[[noreturn]] void LostRows(const std::string& path, const std::string& reason, const std::string& rows) {
    throw EWriteAborted(
        "Rejected rows can not be saved in the bad file " + path + ": " + reason + " (" + rows + ").", false);
}

// UTF-8 without a byte-order mark, so the file reads as plain CSV everywhere; its lines end in
// CR LF as CSV (RFC 4180) has them.
std::unique_ptr<TTxtWriter> NewWriter() {
    auto w = std::make_unique<TTxtWriter>();
    w->SetEncoding("UTF-8");
    return w;
}
} // namespace

std::string BadFileNameFor(const std::string& readerBadFile, const std::string& target) {
    std::string name = TrimText(target);
    // For example, a target of "  " trims to empty, so the reader's name is used unchanged.
    if (name.empty()) return readerBadFile;
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    const std::size_t slash = readerBadFile.find_last_of('/');
    const std::size_t bad = readerBadFile.rfind("_bad");
    // rfind takes the last "_bad". When it lies only in a folder name, as in "/d/x_bad/lib.txt",
    // it sits before the last slash and the name is returned unchanged.
    if (bad == std::string::npos || (slash != std::string::npos && bad < slash)) return readerBadFile;
    return readerBadFile.substr(0, bad) + "_" + name + readerBadFile.substr(bad);
}

TBadFileCreator::TBadFileCreator() : Writer(NewWriter()) {}

TBadFileCreator::~TBadFileCreator() {
    try {
        // A destructor must not throw, so a failing close is swallowed here.
        if (Writer) Writer->CloseFile();
    } catch (...) {
    }
}

void TBadFileCreator::StartCreate(TDataReader* reader) {
    // A file left open by the previous item is closed, and its errors are ignored, before this
    // item is set up.
    if (Opened) {
        try {
            Writer->CloseFile();
        } catch (...) {
        }
        Opened = false;
    }
    // A fresh writer, so no setting or state of the previous item carries over. BadRowsWritten is
    // not reset here; it keeps its value until EnsureOpen or ForgetBadRows clears it.
    Writer = NewWriter();
    Reader = reader;
    Path = BadFileNameFor(reader->BadFileName(), TargetName);
    Writer->SetSeparator(",");
    Writer->SetQuote('"');
    // A header line is written only when the source had one, so the file keeps the source's
    // layout.
    Writer->SetWriteHeader(reader->HasHeader());
    FieldCount = reader->FieldCount();
    std::vector<std::string> names;
    for (int i = 0; i < FieldCount; ++i)
        names.push_back(reader->FieldName(i));
    Writer->SetOutputFieldNames(names);
    Writer->SetSourceFieldNames(names);
}

bool TBadFileCreator::EnsureOpen() {
    if (Opened) return true;
    try {
        BadRowsWritten = false;
        // When the source's folder takes no new file, the same file name is used under the
        // documents folder's Quandrel subfolder.
        if (!FolderWritable(Path)) {
            std::string folder = TPlaces::DocumentsFolder() + "/Quandrel";
            TPlaces::ForceFolder(folder);
            Path = folder + "/" + fs::path(Path).filename().string();
        }
        Writer->SetFileName(Path);
        Writer->BeforeWork();
        // The flush puts the header on disk as soon as the file is created.
        Writer->FlushFile();
        Opened = true;
    } catch (const std::exception& e) {
        // The failure is only logged here; WriteRow and AppendText turn a false result into
        // EWriteAborted.
        TLog::GetLogger().Debug(std::string("Create bad file error: ") + e.what());
        return false;
    }
    return true;
}

void TBadFileCreator::WriteRow() {
    // Before StartCreate there is no reader and no row to copy, so nothing is done.
    if (!Reader) return;
    if (!EnsureOpen()) LostRows(Path, "it can not be created", "1 row");
    try {
        Writer->BeginRecord();
        for (int i = 0; i < FieldCount; ++i)
            Writer->SetValue(i, Reader->Value(i));
        Writer->Write();
        // On disk now: a full file system shows at this row, not at the close.
        Writer->FlushFile();
        BadRowsWritten = true;
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Write bad file error: ") + e.what());
        LostRows(Path, e.what(), "1 row");
    }
}

void TBadFileCreator::AppendText(const std::string& text) {
    // The block goes into the open file, after the rows already there; rows that fail later
    // follow it in the same file.
    const std::string rows =
        std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + " row(s) of a batch";
    if (!EnsureOpen()) LostRows(Path, "it can not be created", rows);
    try {
        // The block gets its own CR LF ending, so rows written after it start on a new line.
        Writer->WriteText(text + "\r\n");
        Writer->FlushFile();
        BadRowsWritten = true;
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Write bad file error: ") + e.what());
        LostRows(Path, e.what(), rows);
    }
}

void TBadFileCreator::Finish() {
    if (!Opened) return;
    // Opened is cleared before AfterWork, so EndCreate does not close the file a second time even
    // when this close fails.
    Opened = false;
    try {
        Writer->AfterWork();
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Close bad file error: ") + e.what());
        // A failed close raises only when rows were written; a file that holds no rejected row
        // loses nothing.
        if (BadRowsWritten) LostRows(Path, e.what(), "its rows may be incomplete");
    }
}

void TBadFileCreator::EndCreate() {
    if (Opened) {
        Opened = false;
        try {
            Writer->AfterWork();
        } catch (const std::exception& e) {
            TLog::GetLogger().Debug(std::string("Close bad file error: ") + e.what());
        }
    }
    // The error_code form of remove does not throw when the file was never created.
    if (!BadRowsWritten && !Path.empty()) {
        std::error_code ec;
        fs::remove(Path, ec);
    }
}

} // namespace quandrel
