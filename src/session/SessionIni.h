#pragma once
// Session files, workspaces and config.ini are INI text. This is the one reader/writer of that
// text for the session layer: names compare without letter case, keys are updated where they
// stand, everything else in the file (foreign sections, unknown keys, comments) is kept.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TSessionIni {
public:
    // The longest value handed out by a read; longer values are cut (and the cut is logged).
    static constexpr std::size_t MaxValueLength = 307200;

    // Reads the file when it exists; a missing or unreadable file reads as empty.
    explicit TSessionIni(std::string fileName);
    // Reads the given text as if it were the file's (nothing is read from disk).
    TSessionIni(std::string fileName, const std::string& text);
    ~TSessionIni();
    TSessionIni(const TSessionIni&) = delete;
    TSessionIni& operator=(const TSessionIni&) = delete;

    const std::string& FileName() const { return Name; }
    // The file's text as it was read (UTF-8, without byte-order mark).
    const std::string& Text() const { return RawText; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = "") const;
    // 1/0 on write; any whole number other than 0 reads as true, anything else as the default.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything that is not a whole number reads as the default.
    std::int64_t ReadInteger(const std::string& section, const std::string& key, std::int64_t def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;

    // True when any section holds a non-empty value under a key whose name ends in "password", or
    // an address with a password in its user info.
    bool HoldsPassword() const;

    // Writes the text back: through a temporary file renamed over the target, owner-only (0600)
    // when a password is in it, otherwise keeping the mode of the file it replaces.
    // Raises Exception naming the file when it cannot be written.
    void UpdateFile();

    struct Doc;

private:
    std::string Name;
    std::string RawText;
    std::unique_ptr<Doc> D;
};

// Copies an existing session file to fileName + ".bak" (replacing an older backup); the backup is
// owner-only (0600) when the file holds a password. Returns false when there was nothing to copy
// or the copy failed (a failed backup never stops a save).
bool BackupSessionFile(const std::string& fileName);

// Parsers behind the value forms, exposed for the few places that read a value held elsewhere.
bool ParseWholeNumber(const std::string& text, std::int64_t& out);

// Reads a whole text file as UTF-8: a byte-order mark is dropped, and text that is not valid
// UTF-8 is taken as Windows-1252 (session files written by older programs) and converted.
// Returns false when the file cannot be read.
bool ReadTextFileUtf8(const std::string& fileName, std::string& text);

// Paths in session files may come from Windows: "C:\data\a.ttl", "\\server\share\a.ttl",
// "data\a.ttl". Such a path gets the platform's separator; other paths are returned unchanged.
std::string ToPlatformPath(const std::string& path);
// True when the text looks like a path written on Windows (drive letter, UNC, backslashes only).
bool IsWindowsStylePath(const std::string& path);

} // namespace quandrel
