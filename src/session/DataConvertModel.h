#pragma once
// The common interface of every options object of a session: keys written into and read from
// the session's section, comparison with another object of its kind, and a description for the log.
#include "base/RttiUtil.h"
#include "base/StrUtil.h" // TrimText
#include "session/SessionIni.h"

#include <string>
#include <vector>

namespace quandrel {

class TDataConvertModel : public TObject {
public:
    // Writes this model's keys into the section of an open session file.
    virtual void SaveToIni(TSessionIni& ini, const std::string& section) = 0;
    // Reads them back; missing keys read as their defaults.
    virtual void LoadFromIni(const TSessionIni& ini, const std::string& section) = 0;
    // Compares with another model of the same class (a model of another class is never the same).
    virtual bool SameAs(const TDataConvertModel& other) const = 0;
    // Called by the session after LoadFromIni.
    virtual void AfterLoad() {}
    virtual std::string Describe() const { return "DataConvertModel class " + ClassName(); }
    // The class name without the leading "T" of the registry, e.g. "ConvertTypeOptions".
    virtual std::string ClassName() const = 0;

    // The same operations on a file name: open, act, and (for saving) write the file back.
    void SaveToIniFile(const std::string& fileName, const std::string& section);
    void LoadFromIniFile(const std::string& fileName, const std::string& section);

    // The session's section of a file: the first of "[load]", "[unload]", "[import]", "[export]",
    // "[convert]" found anywhere in its text (letter case ignored); empty when none is found.
    static std::string GetSessionSection(const std::string& fileName);
    static std::string GetSessionSectionOfText(const std::string& text);
};

// "a|b|c" lists of the session values. Splitting trims the whole value first, never the parts,
// and always yields the last part; an empty value yields no parts.
std::vector<std::string> SplitList(const std::string& value, char separator = '|');
std::string JoinList(const std::vector<std::string>& parts, char separator = '|');

} // namespace quandrel
