#pragma once
// INI files: session files, logon sections, config.ini and the settings store.
// Section and key names compare without regard to case; values are kept as written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TIniFile {
public:
    // A missing file reads as empty; it is created by the first UpdateFile().
    explicit TIniFile(const std::string& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return Name; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    std::int64_t ReadInteger(const std::string& section, const std::string& key, std::int64_t def) const;
    // Integers read as true when not 0; "true"/"false" (any case) are accepted too.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // A value holding a line end would break the file; it is refused with an Exception.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value); // 1 / 0

    bool SectionExists(const std::string& section) const;
    std::vector<std::string> ReadSections() const;                                // file order
    std::vector<std::string> ReadSection(const std::string& section) const;       // key names, file order
    std::vector<std::string> ReadSectionValues(const std::string& section) const; // "key=value", file order
    void EraseSection(const std::string& section);
    // Creates an empty section (kept in the file as a bare header).
    void AddSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Files holding a password are written readable by their owner only (0600).
    void SetOwnerOnly(bool ownerOnly) { OwnerOnly = ownerOnly; }
    // Writes the whole file (through a temporary file and a rename, so a crash never leaves half a file).
    // Raises Exception naming the file when it cannot be written.
    void UpdateFile();
    // Re-reads the file, dropping unsaved changes.
    void Reload();

private:
    struct Impl;
    std::unique_ptr<Impl> P;
    std::string Name;
    bool OwnerOnly = false;
};

// True when the text reads as a boolean; the result goes to value.
// Accepts integers (0 false, anything else true) and true/false/yes/no in any case.
bool TryReadBoolText(const std::string& text, bool& value);
// Decimal integer with optional sign, surrounding blanks allowed; false for anything else.
bool TryReadIntegerText(const std::string& text, std::int64_t& value);

} // namespace quandrel
