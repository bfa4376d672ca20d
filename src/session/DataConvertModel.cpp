/*
 * Gives models file-level save and load, finds a file's session section, and splits or joins the
 * "|" lists. Saving writes the file back; loading never does.
 */
#include "session/DataConvertModel.h"

#include <algorithm>

namespace quandrel {

void TDataConvertModel::SaveToIniFile(const std::string& fileName, const std::string& section) {
    TSessionIni ini(fileName);
    SaveToIni(ini, section);
    ini.UpdateFile();
}

void TDataConvertModel::LoadFromIniFile(const std::string& fileName, const std::string& section) {
    TSessionIni ini(fileName);
    LoadFromIni(ini, section);
}

std::string TDataConvertModel::GetSessionSectionOfText(const std::string& text) {
    std::string lower = text;
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Probe order decides, not position: a text holding both "[export]" and "[load]" yields
    // "Load".
    static const char* const probes[][2] = {{"[load]", "Load"},
                                            {"[unload]", "Unload"},
                                            {"[import]", "Import"},
                                            {"[export]", "Export"},
                                            {"[convert]", "Convert"}};
    for (const auto& p : probes)
        if (lower.find(p[0]) != std::string::npos) return p[1];
    return "";
}

std::string TDataConvertModel::GetSessionSection(const std::string& fileName) {
    std::string text;
    // An unreadable file gives the same empty result as one without a section.
    if (!ReadTextFileUtf8(fileName, text)) return "";
    return GetSessionSectionOfText(text);
}

// TrimText is defined once, in app/StrUtil.cpp.

std::vector<std::string> SplitList(const std::string& value, char separator) {
    std::vector<std::string> parts;
    // The parts themselves are not trimmed: "a||b" yields "a", "", "b", and "a|" yields "a", "".
    std::string v = TrimText(value);
    if (v.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = v.find(separator, start);
        if (p == std::string::npos) {
            parts.push_back(v.substr(start));
            break;
        }
        parts.push_back(v.substr(start, p - start));
        start = p + 1;
    }
    return parts;
}

std::string JoinList(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A list holding one empty part joins to "", which splits back into no parts.
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace quandrel
