#include "rdf/table/RdfReader.h"

#include "base/Exception.h"
#include "rdf/syntax/RdfFormats.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/table/RdfFileStructCache.h"
#include "textio/FileUtil.h"

#include <algorithm>
#include <filesystem>

namespace quandrel {

TRdfReader::~TRdfReader() {
    try {
        Close();
    } catch (...) {
    }
}

void TRdfReader::SetFileName(const std::string& path) {
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) == 0 && !ec) {
        const TRdfFormat* format = RdfFormatOfFile(path);
        const TRdfLoaderKind kind = format ? format->Loader : TRdfLoaderKind::None;
        if (kind == TRdfLoaderKind::NTriples || kind == TRdfLoaderKind::NQuads ||
            kind == TRdfLoaderKind::Turtle) {
            FilePath = path;
            LineCount = 0;
            return;
        }
    }
    TFileReader::SetFileName(path);
}

void TRdfReader::Open() {
    Close();
    LogFileInfo();
    FileStruct = TRdfFileStructCache::Instance().GetFileStruct(FilePath, DataMode, QuadsOptions);
    // A cached structure of a file read in parts may hold its last batch from an earlier run.
    FileStruct->Restart();
    FileStruct->SetDataMode(DataMode);
    if (FileStruct->IsRelational()) {
        FileStruct->SetClassType(ClassType);
        FieldNames = FileStruct->DisplayColumns;
    } else {
        FieldNames = FileStruct->Columns;
    }
    RowTotal = FileStruct->GetRowCount();
    FileStruct->OpenRows();
    FileStruct->RowsOwner = this;
    // The count of a file read in parts is an estimate from its head: it never says there is
    // nothing while there are rows.
    if (FileStruct->IsPaged() && RowTotal < 1 && FileStruct->HasMoreRows()) RowTotal = 1;
    ReadCurrent();
    FRecNo = FileStruct->HasMoreRows() ? 1 : 0;
}

void TRdfReader::Close() {
    // The structure may be shared with another reader of the same file: only the reader whose
    // pass is open closes it.
    if (FileStruct && FileStruct->RowsOwner == this) {
        FileStruct->CloseRows();
        FileStruct->RowsOwner = nullptr;
    }
}

void TRdfReader::GotoIndex(std::int64_t index) {
    if (!IsStreamed() && index > RowTotal)
        throw Exception("Index out range. Index: " + std::to_string(index) +
                        ", Total: " + std::to_string(RowTotal));
    FRecNo = index;
    FileStruct->GotoRow(index - 1);
    ReadCurrent();
}

bool TRdfReader::IsStreamed() {
    if (FileStruct) return FileStruct->IsPaged();
    // by the text's size: a compressed file by what it decompresses to
    return TextSizeOf(FilePath) > TRdfFileStruct::LoadAllLimit || TRdfLoader::BatchSizeOverride > 0;
}

bool TRdfReader::HasNext() {
    return FileStruct && FileStruct->HasMoreRows();
}

void TRdfReader::Next() {
    ++FRecNo;
    FileStruct->NextRow();
    ReadCurrent();
}

// The row is read as views into the triple table where the mode allows: the converter passes
// them on without copying. A view is used only while the table is unchanged since it was read.
void TRdfReader::ReadCurrent() {
    NullMask = FileStruct->HasMoreRows() ? FileStruct->RowNullMask() : 0;
    ViewsOnly = FileStruct->ReadRowViews(CurrentViews);
    if (ViewsOnly)
        ViewGeneration = FileStruct->Table->Generation();
    else
        FileStruct->ReadRow(CurrentValues);
    ReadNulls();
}

void TRdfReader::ReadNulls() {
    CurrentNull.clear();
    if (!FileStruct->IsRelational() || !FileStruct->HasMoreRows()) return;
    const TRelationalStrategy& rel = *FileStruct->RelationalStrategy;
    CurrentNull.resize(FieldNames.size());
    for (std::size_t c = 0; c < CurrentNull.size(); ++c)
        CurrentNull[c] = rel.HasValue(c) ? 0 : 1;
}

bool TRdfReader::IsNullValue(int index) {
    // A row moved by another reader of the structure is read again first; a row still held as
    // views is not copied for this (its NULL marks are current).
    if (!(ViewsOnly && FileStruct->Table->Generation() == ViewGeneration)) Values();
    return index >= 0 && static_cast<std::size_t>(index) < CurrentNull.size() &&
           CurrentNull[static_cast<std::size_t>(index)];
}

std::string TRdfReader::FilteredValue(int index) {
    std::string out;
    FilteredValueInto(index, out);
    return out;
}

const std::vector<std::string>& TRdfReader::Values() {
    if (ViewsOnly) {
        ViewsOnly = false;
        if (FileStruct->Table->Generation() == ViewGeneration) {
            CurrentValues.resize(CurrentViews.size());
            for (std::size_t i = 0; i < CurrentViews.size(); ++i)
                CurrentValues[i].assign(CurrentViews[i]);
        } else {
            // Another reader of the shared structure moved it: read this row again.
            FileStruct->GotoRow(std::max<std::int64_t>(FRecNo - 1, 0));
            FileStruct->ReadRow(CurrentValues);
            ReadNulls();
        }
    }
    return CurrentValues;
}

void TRdfReader::FilteredValueInto(int index, std::string& out) {
    // The same value FilteredValue gives (Value, then RawValue), copied into the caller's storage.
    if (FileNameAsColumn && index == static_cast<int>(FieldNames.size())) {
        out = FileNameValue();
        return;
    }
    const auto& values = Values();
    if (index < 0 || static_cast<size_t>(index) >= values.size()) {
        out.clear();
        return;
    }
    if (static_cast<size_t>(index) < CurrentNull.size() && CurrentNull[static_cast<size_t>(index)])
        out.assign(NullText);
    else
        out.assign(values[static_cast<size_t>(index)]);
}

bool TRdfReader::FilteredValueView(int index, std::string_view& out) {
    if (FileNameAsColumn && index == static_cast<int>(FieldNames.size())) return false;
    if (ViewsOnly && FileStruct->Table->Generation() == ViewGeneration) {
        if (index < 0 || static_cast<size_t>(index) >= CurrentViews.size()) return false;
        out = CurrentViews[static_cast<size_t>(index)];
        return true;
    }
    const auto& values = Values();
    if (index < 0 || static_cast<size_t>(index) >= values.size()) return false;
    if (static_cast<size_t>(index) < CurrentNull.size() && CurrentNull[static_cast<size_t>(index)])
        out = NullText;
    else
        out = values[static_cast<size_t>(index)];
    return true;
}

bool TRdfReader::ValueIsNull(int index) {
    return (index >= 0 && index < 32 && ((NullMask >> index) & 1u)) || IsNullValue(index);
}

std::int64_t TRdfReader::SkippedStatements() {
    const TRdfLoader* loader = FileStruct ? FileStruct->SettledLoader() : nullptr;
    return loader ? loader->DiagnosticCount : 0;
}

std::vector<std::string> TRdfReader::SkipDiagnostics() {
    std::vector<std::string> out;
    if (const TRdfLoader* loader = FileStruct ? FileStruct->SettledLoader() : nullptr) {
        for (const auto& d : loader->Warnings)
            out.push_back(d.ToString());
        for (const auto& d : loader->Diagnostics)
            out.push_back(d.ToString());
    }
    return out;
}

std::int64_t TRdfReader::ReadWarnings() {
    const TRdfLoader* loader = FileStruct ? FileStruct->SettledLoader() : nullptr;
    return loader ? static_cast<std::int64_t>(loader->Warnings.size()) : 0;
}

std::string TRdfReader::RawValue(int index) {
    const auto& values = Values();
    if (index < 0 || static_cast<size_t>(index) >= values.size()) return {};
    return values[static_cast<size_t>(index)];
}

} // namespace quandrel
