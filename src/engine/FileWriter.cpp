/*
 * Turns a file-name template into the name in use by filling date and time placeholders from the
 * local clock. It also creates that name's folders and takes the field lists and number flags from
 * a source table structure. SetFileName must run before EnsureFolder or GetDescription use the
 * name in use, which stays fixed until the next SetFileName call.
 */
#include "engine/FileWriter.h"

#include "base/Exception.h"

#include <cctype>
#include <ctime>
#include <filesystem>

namespace quandrel {

namespace {
void ReplaceAllNoCase(std::string& s, const std::string& key, const std::string& value) {
    auto lower = [](std::string t) {
        for (auto& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    // Matching runs on lower-cased copies while text is copied from the original, so unmatched
    // text keeps its case; lowering byte by byte keeps both strings aligned.
    std::string ls = lower(s), lk = lower(key);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = ls.find(lk, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += value;
        pos = hit + key.size();
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

std::string Two(int v) {
    char buf[8];
    // Pads to two digits: 7 becomes "07".
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}
} // namespace

std::string ReplaceTimePlaceholders(const std::string& name, const std::tm& t) {
    // No replacement value contains '#', so a later pass never matches text put in by an earlier
    // one.
    if (name.find('#') == std::string::npos) return name;
    std::string s = name;
    ReplaceAllNoCase(s, "#yyyy#", std::to_string(t.tm_year + 1900));
    // tm_mon counts from 0, so a tm_mon of 2 gives "03".
    ReplaceAllNoCase(s, "#mm#", Two(t.tm_mon + 1));
    ReplaceAllNoCase(s, "#dd#", Two(t.tm_mday));
    ReplaceAllNoCase(s, "#hh#", Two(t.tm_hour));
    ReplaceAllNoCase(s, "#mi#", Two(t.tm_min));
    ReplaceAllNoCase(s, "#ss#", Two(t.tm_sec));
    return s;
}

void TFileWriter::SetFileName(const std::string& name) {
    FileNameTemplate = name;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    FileNameInUse = ReplaceTimePlaceholders(name, local);
}

void TFileWriter::EnsureFolder() {
    std::filesystem::path folder = std::filesystem::path(FileNameInUse).parent_path();
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Exception("Cannot create \"" + folder.string() + "\": " + ec.message());
}

} // namespace quandrel

#include "engine/TableStruct.h"

namespace quandrel {

void TFileWriter::InitBySourceTableStruct(TTableStruct& structure) {
    TargetName = structure.TableName;
    // Names set earlier by SetOutputFieldNames are kept; only an empty list takes the source
    // names.
    if (OutputFieldNames.empty()) OutputFieldNames = structure.FieldNames;
    SourceFieldNames = structure.FieldNames;
    // Number columns may be written unquoted; remember which by position.
    NumberFields.assign(SourceFieldNames.size(), false);
    for (std::size_t i = 0; i < SourceFieldNames.size(); ++i) {
        auto it = structure.FieldTypes.find(SourceFieldNames[i]);
        // Fields missing from FieldTypes stay non-numeric.
        if (it != structure.FieldTypes.end()) NumberFields[i] = IsNumericType(it->second);
    }
}

} // namespace quandrel
