#pragma once
// Writers that produce files: the file name (with date placeholders), the field lists and the
// destination description. Text encoding and the stream live in TFlatFileWriter.
#include "engine/DataWriter.h"

#include <string>
#include <vector>

namespace quandrel {

class TFileWriter : public TDataWriter {
public:
    std::vector<std::string> GetFieldNames() override { return OutputFieldNames; }
    std::string GetDescription() override { return "To File: " + FileNameInUse; }
    void InitBySourceTableStruct(TTableStruct& structure) override;

    void SetEncoding(const std::string& name) { Encoding = name; }
    const std::string& GetEncoding() const { return Encoding; }
    // Remembers the name and computes the name in use (placeholders replaced by the current time).
    void SetFileName(const std::string& name);
    const std::string& GetFileName() const { return FileNameInUse; }
    // Creates every missing folder of the name in use.
    void EnsureFolder();
    void SetOutputFieldNames(std::vector<std::string> names) { OutputFieldNames = std::move(names); }
    void SetSourceFieldNames(std::vector<std::string> names) { SourceFieldNames = std::move(names); }
    // Which source fields hold numbers (by source field index); unquoted when quoting is optional.
    void SetNumberFields(std::vector<bool> flags) { NumberFields = std::move(flags); }
    bool IsNumberField(std::size_t index) const { return index < NumberFields.size() && NumberFields[index]; }

    std::string TargetName;

protected:
    std::string Encoding;
    std::string FileNameTemplate, FileNameInUse;
    std::vector<std::string> OutputFieldNames, SourceFieldNames;
    std::vector<bool> NumberFields;
};

// "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case) replaced by the parts of
// the given local time.
std::string ReplaceTimePlaceholders(const std::string& name, const struct tm& local);

} // namespace quandrel
