#include "rdf/table/RdfFileStruct.h"

#include "base/Exception.h"
#include "engine/FileReader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/FileUtil.h"

#include <filesystem>
#include <unordered_set>

namespace quandrel {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

} // namespace

TRdfFileStruct::TRdfFileStruct()
    : Query(std::make_shared<TSqliteStore>()), Table(std::make_shared<TTripleTable>(Query, "t_spo")),
      Prefixes(std::make_shared<TRdfPrefixes>()), Classes(std::make_shared<TRdfClasses>()) {
    SpoStrategy = std::make_unique<TSPOStrategy>(*Query, Columns, PreviewRows);
    SpoStrategy->Table = Table.get();
    RelationalStrategy = std::make_unique<TRelationalStrategy>(*Query, *Table, Columns, PreviewRows);
    QuadsStrategy = std::make_unique<TQuadsStrategy>(*Query, *Table, Columns, PreviewRows);
    Strategy = SpoStrategy.get();
}

TRdfFileStruct::~TRdfFileStruct() {
    ReadAhead.Drop();
    // Statements must be finalised before the store closes.
    SpoStrategy->CloseRows();
    RelationalStrategy->CloseRows();
    QuadsStrategy->CloseRows();
}

void TRdfFileStruct::Load(const std::string& fileName) {
    ReadAhead.Drop();
    FileName = fileName;
    LogFileDescription(fileName, CountFileLines(fileName), true);
    // by the text's size: a compressed file by what it decompresses to
    const std::int64_t size = TextSizeOf(fileName);
    if (size < 0) throw Exception("Can not find file: " + fileName);
    LoadAll = size <= LoadAllLimit && TRdfLoader::BatchSizeOverride == 0;
    DataModeSelectable = LoadAll;
    CloseRows();
    Prefixes->Clear();
    Classes = std::make_shared<TRdfClasses>();
    Table->Clear();
    FormatName = FormatFromExtension(fileName);
    StartLoader();
    Batch = 0;
    RelationalStrategy->InvalidateGroups();
}

void TRdfFileStruct::SetDataMode(const std::string& mode) {
    DataMode = mode;
    if (Loader && LoadedQuads != IsQuads()) {
        // t_spo was filled for the other kind of mode: the file is read again from its start.
        if (Strategy) Strategy->CloseRows();
        StartLoader();
    }
    if (IsQuads()) {
        Strategy = QuadsStrategy.get();
        QuadsStrategy->BuildColumns();
        DisplayColumns = Columns;
    } else if (!IsRelational()) {
        Strategy = SpoStrategy.get();
        SpoStrategy->FormatName = FormatName;
        SpoStrategy->BuildColumns();
        DisplayColumns = Columns;
    } else {
        Strategy = RelationalStrategy.get();
    }
}

void TRdfFileStruct::SetQuadsOptions(const TQuadsOptions& options) {
    if (options == QuadsOptions) return;
    QuadsOptions = options;
    if (Loader && LoadedQuads) {
        if (Strategy) Strategy->CloseRows();
        StartLoader();
    }
}

void TRdfFileStruct::SetClassType(const std::string& classType) {
    ClassType = classType;
    // Sessions made when Turtle classes were stored as written (foaf:Person, :Thing) still
    // select the same subjects: a prefixed name of the file's prefixes stands for its IRI.
    std::string stored = classType;
    if ((FormatName == "turtle" || FormatName == "n3") && !Classes->Contains(classType)) {
        const auto colon = classType.find(':');
        if (colon != std::string::npos) {
            const std::string* ns = Prefixes->Find(std::string_view(classType).substr(0, colon));
            if (ns) stored = *ns + classType.substr(colon + 1);
        }
    }
    RelationalStrategy->ClassType = stored;
    RelationalStrategy->BuildColumns();
    BuildDisplayColumns();
}

void TRdfFileStruct::BuildDisplayColumns() {
    // Field names must be unique: the second "name" becomes name_1, the third name_2.
    DisplayColumns.clear();
    std::unordered_set<std::string> used;
    const bool prefixed = FormatName == "turtle" || FormatName == "n3";
    for (const auto& entry : Columns) {
        std::string name;
        if (prefixed) {
            name = entry;
            for (const auto& [prefix, ns] : Prefixes->Items()) {
                if (ns.empty()) continue;
                const auto at = entry.find(ns);
                if (at != std::string::npos) {
                    name = prefix + ":" + entry.substr(at + ns.size());
                    break;
                }
            }
        } else {
            name = LocalName(entry);
        }
        std::string unique = name;
        for (int n = 1; used.count(Lower(unique)); ++n)
            unique = name + "_" + std::to_string(n);
        used.insert(Lower(unique));
        DisplayColumns.push_back(std::move(unique));
    }
}

std::int64_t TRdfFileStruct::GetRowCount() {
    if (IsPaged()) return Loader ? Loader->RowEstimate : 0;
    return Strategy->CountRows();
}

void TRdfFileStruct::LoadPreview(std::int64_t limit) {
    // A preview shows the file's first rows, not those of the batch a run stopped in.
    Restart();
    Strategy->LoadPreview(limit);
}

void TRdfFileStruct::OpenRows() {
    Strategy->OpenRows();
    SkipEmptyBatches();
    ReadAheadIfMore();
}

void TRdfFileStruct::ReadAheadIfMore() {
    if (!LoadAll && Loader && !ReadAhead.Pending() && Loader->HasMore())
        ReadAhead.Start(*Loader, Table, Prefixes, Classes);
}

const TRdfLoader* TRdfFileStruct::SettledLoader() {
    ReadAhead.Settle();
    return Loader.get();
}

void TRdfFileStruct::CloseRows() {
    if (Strategy) Strategy->CloseRows();
}

void TRdfFileStruct::Restart() {
    if (!Loader || LoadAll || Batch == 0) return;
    Strategy->CloseRows();
    // A fresh loader gives exactly the rows of a first load: no state of the earlier pass
    // (blank-node origins, counters) can leak into the new one.
    StartLoader();
}

void TRdfFileStruct::StartLoader() {
    ReadAhead.Drop();
    Loader.reset();
    Table->Clear();
    if (IsQuads())
        Loader = std::make_unique<TQuadsLoader>(FileName, QuadsOptions);
    else
        Loader = CreateRdfLoaderForFormat(FormatName, FileName);
    LoadedQuads = IsQuads();
    Loader->Prefixes = Prefixes;
    Loader->Classes = Classes;
    Loader->Table = Table;
    Loader->LoadAll = LoadAll;
    Loader->LoadFirst();
    Batch = 0;
    RelationalStrategy->InvalidateGroups();
}

void TRdfFileStruct::GotoRow(std::int64_t k) {
    if (IsPaged()) {
        Restart();
        OpenRows();
    } else {
        Strategy->MoveFirstRow();
    }
    // Skipping goes on across batches, so a streamed file can be entered at any row.
    for (std::int64_t i = 0; i < k && HasMoreRows(); ++i)
        NextRow();
}

bool TRdfFileStruct::HasMoreRows() const {
    return !Strategy->RowsEof();
}

void TRdfFileStruct::NextRow() {
    Strategy->MoveNextRow();
    SkipEmptyBatches();
}

void TRdfFileStruct::SkipEmptyBatches() {
    while (Strategy->RowsEof() && !LoadAll && Loader && (ReadAhead.Pending() || Loader->HasMore())) {
        Strategy->CloseRows();
        if (!ReadAhead.Pending()) ReadAhead.Start(*Loader, Table, Prefixes, Classes);
        ReadAhead.Take();
        ++Batch;
        RelationalStrategy->InvalidateGroups();
        // the batch after it loads while this one's rows are used
        ReadAheadIfMore();
        Strategy->OpenRows();
    }
}

void TRdfFileStruct::ReadRow(std::vector<std::string>& row) {
    Strategy->ReadRow(row);
}

bool TRdfFileStruct::ReadRowViews(std::vector<std::string_view>& row) {
    return Strategy->ReadRowViews(row);
}

} // namespace quandrel
