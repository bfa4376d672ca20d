/*
 * Routes log text to appenders and log files. A TLogger, found by case-insensitive name, passes
 * each message with its level prefix to every appender whose threshold it reaches. File appenders
 * share one open handle per file name through TLogFile, and all file writes take one process-wide
 * mutex. File, standard-error and memory output all pass the text through MaskUrlPasswords and
 * turn CR LF into LF first.
 */
#include "Log.h"

#include "Exception.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>

namespace quandrel {

namespace {

std::mutex& FileLock() {
    static std::mutex m;
    return m;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string LogLevelPrefix(int level) {
    switch (level) {
    case llInfo: return "[info]\t";
    case llWarn: return "[warn]\t";
    case llError: return "[error]\t";
    case llFatal: return "[fatal]\t";
    default: return "[debug]\t";
    }
}

std::string LogTimestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

void TLogger::AddAppender(TLogAppender* appender) {
    std::lock_guard<std::mutex> g(Mutex);
    Appenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
    std::lock_guard<std::mutex> g(Mutex);
    Appenders.erase(std::remove(Appenders.begin(), Appenders.end(), appender), Appenders.end());
}

void TLogger::Log(int level, const std::string& message) {
    // The list is copied under the lock and the appenders are called outside it, so an Append that
    // logs again or adds an appender does not deadlock on Mutex.
    std::vector<TLogAppender*> copy;
    {
        std::lock_guard<std::mutex> g(Mutex);
        copy = Appenders;
    }
    for (TLogAppender* a : copy) {
        if (level >= a->Threshold) a->Append(LogLevelPrefix(level) + message);
    }
}

// With no appenders, or with every threshold above level, the result is false.
bool TLogger::Enabled(int level) {
    std::lock_guard<std::mutex> g(Mutex);
    for (TLogAppender* a : Appenders)
        if (level >= a->Threshold) return true;
    return false;
}

TLogger& TLog::GetLogger() { return GetLogger("Global"); }

TLogger& TLog::GetLogger(const std::string& name) {
    static std::mutex m;
    // Loggers live for the whole process, so references handed out stay valid.
    static auto* loggers = new std::map<std::string, std::unique_ptr<TLogger>>();
    std::lock_guard<std::mutex> g(m);
    // The lower-cased name is the key, so "CmdLine" and "cmdline" give the same logger, which
    // keeps the spelling of its first request.
    auto key = Lower(name);
    auto it = loggers->find(key);
    if (it == loggers->end()) it = loggers->emplace(key, std::make_unique<TLogger>(name)).first;
    return *it->second;
}

struct TLogFile::State {
    FILE* F = nullptr;
    ~State() {
        if (F) std::fclose(F);
    }
};

namespace {
// Open log files by name, shared by every holder (guarded by FileLock()).
std::map<std::string, std::weak_ptr<TLogFile::State>>& OpenFiles() {
    static auto* m = new std::map<std::string, std::weak_ptr<TLogFile::State>>();
    return *m;
}

FILE* OpenForAppend(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "ab");
    if (!f) throw Exception("Cannot open log file \"" + name + "\": " + std::strerror(errno));
    return f;
}

// Log lines end in LF, as every log on this platform; a message of several lines (a statement and
// the server's error) keeps its breaks as LF too.
std::string LfLineEnds(std::string text) {
    for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos;)
        text.erase(p, 1);
    return text;
}

void WriteLocked(FILE* f, const std::string& name, const std::string& text) {
    // Whoever logs an address, its password never reaches a log file.
    std::string line = "[" + LogTimestamp() + "] " + LfLineEnds(MaskUrlPasswords(text)) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fflush(f) != 0)
        throw Exception("Cannot write log file \"" + name + "\": " + std::strerror(errno));
}
} // namespace

TLogFile::TLogFile(const std::string& fileName) : Name(fileName) {
    std::lock_guard<std::mutex> g(FileLock());
    auto& files = OpenFiles();
    auto it = files.find(Name);
    // An expired weak pointer (all earlier holders gone) locks to null and a new State replaces
    // it; the file itself is opened only by the first WriteLine.
    if (it != files.end()) Shared = it->second.lock();
    if (!Shared) {
        Shared = std::make_shared<State>();
        files[Name] = Shared;
    }
}

TLogFile::~TLogFile() {
    std::lock_guard<std::mutex> g(FileLock());
    // The reference is dropped under the lock, so for the last holder the State destructor closes
    // the file before its entry is erased.
    Shared.reset();
    auto& files = OpenFiles();
    auto it = files.find(Name);
    if (it != files.end() && it->second.expired()) files.erase(it);
}

void TLogFile::WriteLine(const std::string& text) {
    std::lock_guard<std::mutex> g(FileLock());
    if (!Shared->F) Shared->F = OpenForAppend(Name);
    WriteLocked(Shared->F, Name, text);
}

bool IsOpenLogFile(const std::string& path) {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> g(FileLock());
        for (const auto& [name, state] : OpenFiles())
            if (!state.expired()) names.push_back(name);
    }
    // filesystem::equivalent touches the disk, so it runs after the lock is released; its
    // error_code form returns false instead of throwing when a path does not exist.
    for (const auto& name : names) {
        std::error_code ec;
        if (name == path || std::filesystem::equivalent(name, path, ec)) return true;
    }
    return false;
}

bool TLogFile::TryWriteLine(const std::string& text) {
    try {
        WriteLine(text);
        return true;
    } catch (const std::exception& e) {
        ReportLogWriteFailure(Name, e.what());
        return false;
    }
}

void ReportLogWriteFailure(const std::string& fileName, const std::string& reason) {
    static std::mutex m;
    static auto* reported = new std::set<std::string>();
    {
        std::lock_guard<std::mutex> g(m);
        // insert fails for a name already present, so each file is reported at most once per
        // process; the message is printed outside the lock.
        if (!reported->insert(fileName).second) return;
    }
    std::cerr << "quandrel: error: " << reason << std::endl;
}

void WriteLogLine(const std::string& fileName, const std::string& text) {
    if (fileName.empty()) return;
    std::lock_guard<std::mutex> g(FileLock());
    auto& files = OpenFiles();
    auto it = files.find(fileName);
    // A file held by a TLogFile is written through its shared handle, which is opened here if that
    // file has had no line yet.
    if (it != files.end()) {
        if (auto s = it->second.lock()) {
            if (!s->F) s->F = OpenForAppend(fileName);
            WriteLocked(s->F, fileName, text);
            return;
        }
    }
    FILE* f = OpenForAppend(fileName);
    try {
        WriteLocked(f, fileName, text);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (std::fclose(f) != 0) throw Exception("Cannot write log file \"" + fileName + "\"");
}

TFileLogAppender::TFileLogAppender(const std::string& fileName) : FileName(fileName) {
    if (!FileName.empty()) File = std::make_unique<TLogFile>(FileName);
}

TFileLogAppender::~TFileLogAppender() = default;

void TFileLogAppender::Append(const std::string& text) {
    if (!File) return;
    // A log that cannot be written must not end the run silently: say so once, go on.
    if (!File->TryWriteLine(text)) Failed = true;
}

void TStdErrLogAppender::Append(const std::string& text) {
    std::string t = text;
    auto tab = t.find('\t');
    // "[info]\tmsg" becomes "info: msg". The tab follows "]", so tab - 2 characters starting at
    // index 1 are the level word; text without this shape is printed unchanged.
    if (tab != std::string::npos && !t.empty() && t[0] == '[') t = t.substr(1, tab - 2) + ": " + t.substr(tab + 1);
    std::cerr << "quandrel: " << LfLineEnds(MaskUrlPasswords(t)) << std::endl;
}

void TMemoryLogAppender::Append(const std::string& text) {
    Lines.push_back(LogTimestamp() + "\t" + LfLineEnds(MaskUrlPasswords(text)));
    // A cap of 0 keeps every line. Otherwise the size is checked only once per 1001 appends (the
    // count runs up to 1000, then the next append checks and resets it), so the text may exceed
    // MaxChars between checks.
    if (MaxChars == 0) return;
    if (AppendCount > 999) {
        AppendCount = 0;
        std::string all = GetText();
        if (static_cast<std::int64_t>(all.size()) > MaxChars) {
            // "......" plus the last MaxChars - 6 characters makes exactly MaxChars. With 524288
            // the final 524282 characters are kept, and the first kept line may start mid-line.
            std::string cut = "......" + all.substr(all.size() - static_cast<size_t>(MaxChars - 6));
            Lines.clear();
            size_t start = 0;
            while (start < cut.size()) {
                size_t e = cut.find_first_of("\r\n", start);
                if (e == std::string::npos) {
                    Lines.push_back(cut.substr(start));
                    break;
                }
                Lines.push_back(cut.substr(start, e - start));
                start = e + 1;
                // GetText joined the lines with LF, so this splits them back, treating CR, LF or
                // CR LF as one break.
                if (cut[e] == '\r' && start < cut.size() && cut[start] == '\n') ++start;
            }
        }
    } else {
        ++AppendCount;
    }
}

std::string TMemoryLogAppender::GetText() const {
    std::string out;
    for (const auto& l : Lines) {
        out += l;
        out += '\n';
    }
    return out;
}

std::string MaskSecrets(const std::string& text) {
    // The first pattern keeps "password", an optional "=" and the spacing, and replaces a quoted
    // or bare value. The second replaces the user info before "@" in http, https and ftp
    // addresses.
    static const std::regex pwLiteral(R"((password\s*=?\s*)('[^']*'|"[^"]*"|[^\s;'"]+))", std::regex::icase);
    static const std::regex urlUser(R"(((?:https?|ftp)://)[^/\s:@]+:[^/\s@]*@)", std::regex::icase);
    std::string s = std::regex_replace(text, pwLiteral, "$1******");
    return std::regex_replace(s, urlUser, "$1******@");
}

} // namespace quandrel

namespace quandrel {

namespace {
// The user info of an address starting at `scheme` ("://"): [begin, end) of "user:password" when
// it holds a password, else begin == end.
std::pair<std::size_t, std::size_t> UrlUserInfo(const std::string& text, std::size_t scheme) {
    const std::size_t begin = scheme + 3;
    std::size_t end = begin;
    while (end < text.size() && text[end] != '/' && text[end] != '@' &&
           !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"' && text[end] != '\'')
        ++end;
    if (end >= text.size() || text[end] != '@') return {begin, begin};
    const std::size_t colon = text.find(':', begin);
    if (colon == std::string::npos || colon >= end) return {begin, begin};
    return {begin, end};
}
} // namespace

bool HasUrlPassword(const std::string& text) {
    // Without an "@" no address can hold user info, so such text returns here without scanning.
    if (text.find('@') == std::string::npos) return false;
    for (std::size_t p = text.find("://"); p != std::string::npos; p = text.find("://", p + 3)) {
        auto [b, e] = UrlUserInfo(text, p);
        if (e > b) return true;
    }
    return false;
}

std::string MaskUrlPasswords(const std::string& text) {
    if (!HasUrlPassword(text)) return text;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t p = text.find("://"); p != std::string::npos; p = text.find("://", p + 3)) {
        auto [b, e] = UrlUserInfo(text, p);
        if (e == b) continue;
        out.append(text, copied, b - copied);
        out += "******";
        copied = e;
        p = e;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace quandrel
