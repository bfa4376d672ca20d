/*
 * Reads and writes session files in INI form through SimpleIni, with helpers for text files, paths
 * and numbers. A TSessionIni loads its text once at construction, turned to UTF-8 with any
 * byte-order mark dropped. The typed readers all go through ReadString and parse numbers with
 * ParseWholeNumber. The writers change only the in-memory document until UpdateFile replaces the
 * file on disk. File permissions follow the content: a file or backup for which HoldsPassword
 * returns true is written with mode 0600.
 */
#include "session/SessionIni.h"

#define SI_NO_CONVERSION
#include "base/Exception.h"
#include "base/Log.h"

#include <SimpleIni.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quandrel {

struct TSessionIni::Doc {
    // The three flags turn off SimpleIni's UTF-8 mode, duplicate keys and multi-line values; the
    // text is made UTF-8 before it is loaded.
    CSimpleIniA Ini{false, false, false};
};

namespace {

// Checks only the byte structure: lead byte, sequence length within the string and continuation
// bytes of the form 10xxxxxx. The bytes E9 74 E9 fail because E9 starts a three-byte sequence
// whose next byte is not a continuation.
bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 pass
        // U+10FFFF, so they are refused.
        if (len == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + len > n) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// Writes one to three bytes, enough for the byte values and 16-bit table entries Windows1252ToUtf8
// passes.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Windows1252ToUtf8(const std::string& s) {
    // 0x80..0x9F differ from Latin-1; undefined positions keep their C1 code point.
    static const unsigned short high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    // Reserves a little extra, as high bytes grow to two or three bytes each.
    out.reserve(s.size() + s.size() / 8);
    for (unsigned char c : s) {
        // Every other byte is taken as the code point of the same value.
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, high[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

mode_t CurrentUmask() {
    // umask can only be read by setting it, so it is set to 0 and restored at once; the static
    // keeps this to the first call.
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace

// Returns false only when the file cannot be opened or read, and the text is then left unchanged.
// A leading byte-order mark is dropped, and text that is not valid UTF-8 is taken as Windows-1252.
bool ReadTextFileUtf8(const std::string& fileName, std::string& text) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    text = ss.str();
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!IsValidUtf8(text)) text = Windows1252ToUtf8(text);
    return true;
}

// A backslash decides only when nothing says otherwise: "C:\dir\f" and "\\server\share" are
// Windows paths, and so is "dir\f" since it has no '/'. "a/b\c" is left as a POSIX name with a
// backslash in it.
bool IsWindowsStylePath(const std::string& path) {
    if (path.find('\\') == std::string::npos) return false;
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        path[2] == '\\')
        return true;
    if (path.rfind("\\\\", 0) == 0) return true;
    return path.find('/') == std::string::npos;
}

// Only Windows-style paths are changed, every backslash turning into '/'; a drive letter stays, as
// in "C:/dir/f".
std::string ToPlatformPath(const std::string& path) {
    if (!IsWindowsStylePath(path)) return path;
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Accepts surrounding whitespace and control bytes, a sign and a 0x prefix: " -0x1F " gives -31.
// "12abc", "0x" and "true" fail and leave out unchanged.
bool ParseWholeNumber(const std::string& text, std::int64_t& out) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    std::size_t end = text.size();
    while (end > i && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    std::string t = text.substr(i, end - i);
    if (t.empty()) return false;
    bool neg = false;
    std::size_t p = 0;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        p = 1;
    }
    int base = 10;
    if (t.size() > p + 1 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p >= t.size()) return false;
    unsigned long long v = 0;
    for (; p < t.size(); ++p) {
        char c = t[p];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Stops before v passes 0x7FFFFFFFFFFFFFFF, so "9223372036854775808" fails rather than
        // wrapping.
        if (v > (0x7FFFFFFFFFFFFFFFull - d) / base) return false;
        v = v * base + d;
    }
    out = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

// Copies the file to NAME.bak, overwriting an older backup; a missing or non-regular file gives
// false and no backup is made.
bool BackupSessionFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    const std::string bak = fileName + ".bak";
    if (!std::filesystem::copy_file(fileName, bak, std::filesystem::copy_options::overwrite_existing, ec)) {
        TLog::GetLogger().Debug("Session backup " + bak + " not written: " + ec.message());
        return false;
    }
    // The file is parsed again to decide whether the backup needs owner-only permissions.
    if (TSessionIni(fileName).HoldsPassword()) ::chmod(bak.c_str(), 0600);
    return true;
}

// An empty name or an unreadable file leaves an empty document, so reads return their defaults.
TSessionIni::TSessionIni(std::string fileName) : Name(std::move(fileName)), D(std::make_unique<Doc>()) {
    D->Ini.SetSpaces(false);
    if (!Name.empty() && ReadTextFileUtf8(Name, RawText)) D->Ini.LoadData(RawText);
}

// Loads from the given text, cleaned as ReadTextFileUtf8 cleans file contents; Name is kept for
// messages and for UpdateFile.
TSessionIni::TSessionIni(std::string fileName, const std::string& text)
    : Name(std::move(fileName)), D(std::make_unique<Doc>()) {
    D->Ini.SetSpaces(false);
    RawText = text;
    if (RawText.size() >= 3 && RawText.compare(0, 3, "\xEF\xBB\xBF") == 0) RawText.erase(0, 3);
    if (!IsValidUtf8(RawText)) RawText = Windows1252ToUtf8(RawText);
    D->Ini.LoadData(RawText);
}

TSessionIni::~TSessionIni() = default;

std::string TSessionIni::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
    const char* v = D->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!v) return def;
    std::string value = v;
    // Longer values are cut to at most MaxValueLength bytes, with a warning.
    if (value.size() > MaxValueLength) {
        TLog::GetLogger().Warn("Value of [" + section + "] " + key + " in " + Name + " has " +
                               std::to_string(value.size()) + " characters; only the first " +
                               std::to_string(MaxValueLength) + " are read.");
        // Cut on a character boundary so the value stays valid UTF-8.
        std::size_t cut = MaxValueLength;
        // value[cut] is the first byte dropped. While it is a continuation byte, the character it
        // belongs to started before cut, so cut moves back to that character's lead byte and drops
        // the character whole.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    return value;
}

bool TSessionIni::ReadBool(const std::string& section, const std::string& key, bool def) const {
    std::int64_t n;
    // Only numbers count: "2" is true, "0" false, and "true" or an absent key give def.
    if (!ParseWholeNumber(ReadString(section, key), n)) return def;
    return n != 0;
}

std::int64_t TSessionIni::ReadInteger(const std::string& section, const std::string& key,
                                      std::int64_t def) const {
    std::int64_t n;
    return ParseWholeNumber(ReadString(section, key), n) ? n : def;
}

void TSessionIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break would end the value and turn the rest into a stray line.
    std::string v = value;
    // Example: "a\r\nb" is stored as "a  b".
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    D->Ini.SetValue(section.c_str(), key.c_str(), v.c_str());
}

void TSessionIni::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TSessionIni::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

bool TSessionIni::SectionExists(const std::string& section) const {
    return D->Ini.SectionExists(section.c_str());
}

bool TSessionIni::ValueExists(const std::string& section, const std::string& key) const {
    return D->Ini.KeyExists(section.c_str(), key.c_str());
}

std::vector<std::string> TSessionIni::ReadSections() const {
    CSimpleIniA::TNamesDepend names;
    D->Ini.GetAllSections(names);
    // Sorted by load order so sections come back in file order.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& e : names)
        out.emplace_back(e.pItem);
    return out;
}

std::vector<std::string> TSessionIni::ReadSectionKeys(const std::string& section) const {
    CSimpleIniA::TNamesDepend names;
    D->Ini.GetAllKeys(section.c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& e : names)
        out.emplace_back(e.pItem);
    return out;
}

// A key whose name ends in "password" in any case, such as DbPassword, counts only with a
// non-empty value; any value HasUrlPassword accepts counts too.
bool TSessionIni::HoldsPassword() const {
    for (const auto& section : ReadSections())
        for (const auto& key : ReadSectionKeys(section)) {
            std::string k = Lower(key);
            if (k.size() >= 8 && k.compare(k.size() - 8, 8, "password") == 0 &&
                !ReadString(section, key).empty())
                return true;
            // An address with a password in it (SourceUrl=http://user:pw@host/...) is one too.
            if (HasUrlPassword(ReadString(section, key))) return true;
        }
    return false;
}

// Replaces the file in one rename: the text goes to a temporary file beside the target, is synced
// to disk and is then renamed over it, so a failed write leaves the old file.
void TSessionIni::UpdateFile() {
    std::string out;
    if (D->Ini.Save(out, false) < 0) throw Exception("Can not write session file " + Name);

    // Write through a symlink to the file it names, as an in-place update would.
    std::string target = Name;
    // Resolving symlinks first keeps the link and writes the file it points to; a name that cannot
    // be resolved is used as given.
    if (char* real = ::realpath(Name.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    // A new file gets the default mode under the umask, an existing one keeps its permission bits,
    // and a file holding a password gets 0600.
    mode_t mode = 0666 & ~CurrentUmask();
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (HoldsPassword()) mode = 0600;

    std::string tmp = target + ".XXXXXX";
    std::vector<char> buf(tmp.begin(), tmp.end());
    buf.push_back('\0');
    // mkstemp fills in the XXXXXX and creates the file in the target's directory, so the rename
    // stays on one filesystem.
    int fd = ::mkstemp(buf.data());
    // errno is read first because close and unlink may change it; the temporary file is removed
    // before throwing.
    auto fail = [&](const std::string& what) {
        std::string reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(buf.data());
        throw Exception("Can not " + what + " session file " + Name + ": " + reason);
    };
    if (fd < 0) throw Exception("Can not create session file " + Name + ": " + std::strerror(errno));
    // mkstemp creates the file with mode 0600, so the chosen mode is set explicitly.
    if (::fchmod(fd, mode) != 0) fail("write");
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A write interrupted by a signal is retried; partial writes advance p and the loop
            // continues.
            if (errno == EINTR) continue;
            fail("write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("write");
    if (::close(fd) != 0) {
        // A failed close has still released the descriptor, so fd is cleared first to keep fail
        // from closing it again.
        fd = -1;
        fail("write");
    }
    fd = -1;
    if (::rename(buf.data(), target.c_str()) != 0) fail("replace");
    // RawText now matches the file as written.
    RawText = out;
}

} // namespace quandrel
