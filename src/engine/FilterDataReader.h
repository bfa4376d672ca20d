#pragma once
// A reader that forwards every slot to another reader it does not own. The selection wrappers
// derive from it and change only what they select.
#include "engine/DataReader.h"

namespace quandrel {

class TFilterDataReader : public TDataReader {
public:
    explicit TFilterDataReader(TDataReader* reader) : Reader(reader) {}

    TDataReader* Reader; // not owned

    std::int64_t RecNo() override { return Reader->RecNo(); }
    std::string PositionDesc() override { return Reader->PositionDesc(); }
    bool HasHeader() override { return Reader->HasHeader(); }
    std::string Description() override;
    void Open() override { Reader->Open(); }
    void Close() override { Reader->Close(); }
    // OpenAll and OpenFirst keep the base behaviour: they call this wrapper's Open.
    void GotoIndex(std::int64_t index) override { Reader->GotoIndex(index); }
    bool HasNext() override { return Reader->HasNext(); }
    void Next() override { Reader->Next(); }
    std::string FieldName(int index) override { return Reader->FieldName(index); }
    std::string Value(int index) override { return Reader->Value(index); }
    std::string FilteredValue(int index) override { return Reader->FilteredValue(index); }
    std::int64_t RecordCount() override { return Reader->RecordCount(); }
    int FieldCount() override { return Reader->FieldCount(); }
    // A plain forwarder answers false (the base); the column wrapper forwards the wrapped answer.
    std::string SourceDesc() override { return Reader->SourceDesc(); }
    std::string BadFileName() override { return Reader->BadFileName(); }
    std::int64_t SkippedStatements() override { return Reader->SkippedStatements(); }
    std::vector<std::string> SkipDiagnostics() override { return Reader->SkipDiagnostics(); }
    std::int64_t ReadWarnings() override { return Reader->ReadWarnings(); }
    std::string ClassName() const override { return "TFilterDataReader"; }
};

} // namespace quandrel
