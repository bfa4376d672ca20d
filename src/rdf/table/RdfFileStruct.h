#pragma once
// One loaded RDF file: its triple table, the loader for its syntax, the data modes, and the
// cursor that hands out the rows of the mode in use, across batches for a file read in parts.
#include "rdf/loaders/QuadsLoader.h"
#include "rdf/loaders/RdfLoader.h"
#include "rdf/table/BatchReadAhead.h"
#include "rdf/table/QuadsStrategy.h"
#include "rdf/table/RdfDataModeStrategy.h"
#include "rdf/table/RelationalStrategy.h"
#include "rdf/table/SPOStrategy.h"
#include "rdf/store/TripleTable.h"
#include "textio/TxtFileLineCounter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TRdfFileStruct {
public:
    // Files up to this size are loaded whole; larger ones batch by batch.
    static constexpr std::int64_t LoadAllLimit = 20LL * 1024 * 1024;
    // the whole-or-streamed choice for a compressed file rests on an exact count below this
    static_assert(LoadAllLimit < TFileLineCountCache::ExtentSampleBytes);

    TRdfFileStruct();
    ~TRdfFileStruct();
    TRdfFileStruct(const TRdfFileStruct&) = delete;
    TRdfFileStruct& operator=(const TRdfFileStruct&) = delete;

    std::string DataMode = "S-P-O";
    std::string ClassType;
    std::shared_ptr<TSqliteStore> Query;
    std::shared_ptr<TTripleTable> Table;
    std::unique_ptr<TRdfLoader> Loader;
    bool LoadAll = true;
    TRdfDataModeStrategy* Strategy = nullptr;
    std::unique_ptr<TSPOStrategy> SpoStrategy;
    std::unique_ptr<TRelationalStrategy> RelationalStrategy;
    // The Quads mode fills t_spo with its own loader: switching into or out of it loads again.
    std::unique_ptr<TQuadsStrategy> QuadsStrategy;
    TQuadsOptions QuadsOptions;
    std::string FormatName;
    std::string FileName;
    std::shared_ptr<TRdfPrefixes> Prefixes;
    std::shared_ptr<TRdfClasses> Classes;
    std::vector<std::string> Columns;
    std::vector<std::string> DisplayColumns;
    TPreviewRows PreviewRows;
    bool DataModeSelectable = true;
    // The reader whose pass over the rows is open; readers of one file share the structure.
    const void* RowsOwner = nullptr;

    // Raises "Not supported RDF format" for trix, rdfa and trig; loader errors propagate.
    void Load(const std::string& fileName);
    // "Relational" and "Quads" select those modes; any other text is "S-P-O".
    void SetDataMode(const std::string& mode);
    void SetClassType(const std::string& classType);
    // The Quads mode's options; rows the Quads loader read with other options are read again.
    void SetQuadsOptions(const TQuadsOptions& options);
    bool IsRelational() const { return DataMode == "Relational"; }
    bool IsQuads() const { return DataMode == "Quads"; }
    // The current row's NULL columns (bit i for column i).
    std::uint32_t RowNullMask() const { return Strategy->RowNullMask(); }
    // Rows come batch by batch: the file is not loaded whole.
    bool IsPaged() const { return !LoadAll; }
    // The loader's estimate when paged, else the mode's exact row count.
    std::int64_t GetRowCount();
    void LoadPreview(std::int64_t limit);
    void OpenRows();
    void CloseRows();
    // Back on the first batch of a file read in parts (a no-op when it is there already).
    void Restart();
    // Stands on row k (0-based) of the whole file, moving across batches.
    void GotoRow(std::int64_t k);
    bool HasMoreRows() const;
    void NextRow();
    void ReadRow(std::vector<std::string>& row);
    bool ReadRowViews(std::vector<std::string_view>& row);
    // Number of the batch now in t_spo, 0 for the first.
    std::int64_t BatchIndex() const { return Batch; }
    // The loader once no batch is being read ahead, for its counters and diagnostics; null
    // before Load.
    const TRdfLoader* SettledLoader();

private:
    void ReadAheadIfMore();
    // The next batch of a file read in parts, loading while the current rows are used.
    TBatchReadAhead ReadAhead;
    void SkipEmptyBatches();
    void StartLoader();
    void BuildDisplayColumns();
    std::int64_t Batch = 0;
    bool LoadedQuads = false; // t_spo holds the Quads loader's rows
};

} // namespace quandrel
