/*
 * Wraps a SimpleIni document held in memory. The constructor loads the file, and reads and writes
 * work on that copy only. Nothing reaches disk until UpdateFile writes the whole text to a
 * temporary file and renames it over the original; Reload drops the copy and reads the file again.
 */
#include "IniFile.h"

#include "Exception.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quandrel {

struct TIniFile::Impl {
    // Case-insensitive names, single values per key, no multi-line values.
    CSimpleIniA Ini{false, false, false};
};

namespace {

// Bytes up to 32 (space and control characters) are stripped from both ends, so " 12\t" becomes
// "12".
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The list is taken by value so sorting leaves the caller's list alone; sorting by LoadOrder
// restores the order the names had in the file.
template <class List> std::vector<std::string> InLoadOrder(List list) {
    list.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& e : list)
        out.emplace_back(e.pItem);
    return out;
}

// SimpleIni writes one line per entry, so a CR or LF inside a name or value would split that entry
// across lines.
void CheckText(const std::string& what, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw Exception("INI " + what + " must not contain a line break: " + text);
}

} // namespace

bool TryReadIntegerText(const std::string& text, std::int64_t& value) {
    std::string t = Trim(text);
    // from_chars accepts a leading minus but no plus, so one plus sign is dropped here: " +7 "
    // reads as 7, "+" alone leaves nothing, and "++7" still fails.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must be consumed and must fit in 64 bits: "12abc" and a number beyond the
    // int64 range both give false.
    return ec == std::errc() && ptr == t.data() + t.size();
}

bool TryReadBoolText(const std::string& text, bool& value) {
    std::int64_t n;
    // Numbers are tried first, so "2" and "-1" read as true. Words such as "on" are not accepted,
    // and value is left unchanged when the result is false.
    if (TryReadIntegerText(text, n)) {
        value = n != 0;
        return true;
    }
    std::string t = Lower(Trim(text));
    if (t == "true" || t == "yes") return value = true, true;
    if (t == "false" || t == "no") return value = false, true;
    return false;
}

TIniFile::TIniFile(const std::string& fileName) : P(std::make_unique<Impl>()), Name(fileName) {
    Reload();
}

TIniFile::~TIniFile() = default;

void TIniFile::Reload() {
    P->Ini.Reset();
    struct stat st {};
    // Only a missing file is treated as empty; any other stat failure falls through to LoadFile,
    // which raises if the file cannot be read.
    if (::stat(Name.c_str(), &st) != 0 && errno == ENOENT) return; // a missing file is an empty one
    if (P->Ini.LoadFile(Name.c_str()) < 0)
        throw Exception("Cannot read \"" + Name + "\": " + std::strerror(errno));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    // Passing null as the default lets an absent key be told apart from a key whose value is
    // empty.
    const char* v = P->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return v ? std::string(v) : def;
}

std::int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int64_t def) const {
    const char* v = P->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    std::int64_t n;
    return v && TryReadIntegerText(v, n) ? n : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    const char* v = P->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    bool b;
    return v && TryReadBoolText(v, b) ? b : def;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return P->Ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    CheckText("section name", section);
    CheckText("key", key);
    CheckText("value", value);
    if (P->Ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
        throw Exception("Cannot write key " + key + " of [" + section + "] in \"" + Name + "\"");
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
    return P->Ini.GetSection(section.c_str()) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
    CSimpleIniA::TNamesDepend names;
    P->Ini.GetAllSections(names);
    std::vector<std::string> out = InLoadOrder(names);
    // The unnamed section before the first header is not a section of the file's own.
    out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
    return out;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    CSimpleIniA::TNamesDepend keys;
    if (!P->Ini.GetAllKeys(section.c_str(), keys)) return {};
    return InLoadOrder(keys);
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    for (const auto& k : ReadSection(section))
        out.push_back(k + "=" + ReadString(section, k, ""));
    return out;
}

void TIniFile::EraseSection(const std::string& section) {
    P->Ini.Delete(section.c_str(), nullptr);
}

void TIniFile::AddSection(const std::string& section) {
    CheckText("section name", section);
    P->Ini.SetValue(section.c_str(), nullptr, nullptr);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    P->Ini.Delete(section.c_str(), key.c_str());
}

void TIniFile::UpdateFile() {
    std::string text;
    if (P->Ini.Save(text) < 0) throw Exception("Cannot write \"" + Name + "\"");
    // The process id in the name keeps two processes that save the same file from sharing one
    // temporary file.
    std::string tmp = Name + ".tmp" + std::to_string(::getpid());
    mode_t mode = OwnerOnly ? 0600 : 0666;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw Exception("Cannot write \"" + Name + "\": " + std::strerror(errno));
    // open's mode is reduced by the umask, but fchmod sets it exactly: an owner-only file gets
    // 0600 and a replaced file keeps its old bits. A new file that is not owner-only keeps 0666
    // less the umask.
    if (OwnerOnly)
        ::fchmod(fd, 0600);
    else {
        // Keep the permissions of the file being replaced.
        struct stat st {};
        if (::stat(Name.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A write interrupted by a signal is retried, and a short write advances done so the
            // loop writes the rest.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw Exception("Cannot write \"" + Name + "\": " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    // close is checked because write errors can surface there, and when it fails the rename is not
    // tried. errno is saved before unlink, which may change it.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), Name.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Exception("Cannot write \"" + Name + "\": " + std::strerror(err));
    }
}

} // namespace quandrel
