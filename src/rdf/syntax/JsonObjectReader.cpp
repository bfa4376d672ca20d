#include "rdf/syntax/JsonObjectReader.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/TxtFileLineCounter.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace quandrel {

namespace {

std::string_view TrimV(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}
std::string_view TrimRightV(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

void OpenAt0(TInputFileStream& in, const std::string& fileName) {
    if (in.is_open()) in.close();
    in.clear();
    in.open(fileName, std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + fileName + "\"");
    // a UTF-8 byte-order mark is not part of the JSON text
    char bom[3] = {0, 0, 0};
    in.read(bom, 3);
    if (!(in.gcount() == 3 && static_cast<unsigned char>(bom[0]) == 0xEF &&
          static_cast<unsigned char>(bom[1]) == 0xBB && static_cast<unsigned char>(bom[2]) == 0xBF)) {
        in.clear();
        in.seekg(0);
    }
}

bool GetLine(TInputFileStream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string ReadWholeFile(const std::string& fileName) {
    TInputFileStream in;
    OpenAt0(in, fileName);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}


// Whether a line is one whole JSON object (a trailing comma aside): braces and brackets outside
// strings balance and close exactly at its end. A pretty-printed document can have lines that
// start with { and end with } or }, without being objects of their own ({"@graph": [{...},).
bool IsWholeObjectLine(std::string_view t) {
    if (t.size() >= 2 && t.back() == ',') t.remove_suffix(1);
    t = TrimV(t);
    if (t.size() < 2 || t.front() != '{' || t.back() != '}') return false;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return false;
            if (depth == 0 && i + 1 != t.size()) return false;
        }
    }
    return depth == 0 && !inString;
}
} // namespace

bool IsCommentLine(std::string_view text) {
    return text.rfind("#", 0) == 0 || text.rfind("//", 0) == 0 ||
           (text.rfind("/*", 0) == 0 && text.size() >= 4 && text.substr(text.size() - 2) == "*/");
}

// ---- one object per line ----------------------------------------------------------------------

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& fileName)
    : TJsonObjectReader(fileName) {
    OpenAt0(In_, FileName);
    CountObjects();
    Rewind();
}

void TOneLineJsonObjectReader::CountObjects() {
    TInputFileStream in;
    OpenAt0(in, FileName);
    std::string line;
    CommentLines = 0;
    while (GetLine(in, line) && TrimV(line).rfind("#", 0) == 0)
        ++CommentLines;
    // the count the file structure made already (the cache counts a file once; a large file is
    // estimated from its head)
    ObjectCount = TFileLineCountCache::GetExtent(FileName).Lines - CommentLines;
}

void TOneLineJsonObjectReader::Rewind() {
    OpenAt0(In_, FileName);
    Line_ = 0;
    ObjectsRead = 0;
    ObjectText.clear();
}

bool TOneLineJsonObjectReader::ReadNextObject() {
    std::string& line = LineBuf_;
    while (GetLine(In_, line)) {
        ++Line_;
        std::string_view t = TrimV(line);
        if (t.empty() || IsCommentLine(t)) continue;
        if (t.back() == ',') t.remove_suffix(1); // "}," lines of a hand-written list
        try {
            // Objects of one file look alike: the tree of the object before last is parsed into
            // again, so its storage is reused (unless a caller still holds it).
            if (!Spare_ || Spare_.use_count() > 1) Spare_ = std::make_shared<TJsonValue>();
            ParseJsonInto(t, *Spare_, FileName, Line_);
            std::shared_ptr<const TJsonValue> parsed = std::move(Spare_);
            Spare_ = std::const_pointer_cast<TJsonValue>(std::exchange(Value, std::move(parsed)));
        } catch (const Exception& e) {
            ++BadObjects;
            LastError = e.what();
            LastErrorLine = Line_;
            continue;
        }
        ObjectText.assign(t);
        ++ObjectsRead;
        return true;
    }
    return false;
}

// ---- several multi-line objects ---------------------------------------------------------------

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& fileName)
    : TJsonObjectReader(fileName) {
    CountObjects();
    Rewind();
}

void TMultipleLineJsonObjectReader::CountObjects() {
    Rewind();
    std::string text;
    std::int64_t lines = 0;
    ReadObjectText(text, lines);
    ObjectLines = lines;
    ObjectCount = ObjectLines > 0 ? TFileLineCountCache::GetExtent(FileName).Lines / ObjectLines : 0;
}

void TMultipleLineJsonObjectReader::Rewind() {
    OpenAt0(In_, FileName);
    HeldLine.clear();
    Line_ = 0;
    Ended_ = false;
    ObjectsRead = 0;
    ObjectText.clear();
}

// Collects lines up to a line "}" or "}," that is followed (after comments and blank lines) by a
// line "{"; that "{" is held for the next object.
bool TMultipleLineJsonObjectReader::ReadObjectText(std::string& text, std::int64_t& lines) {
    text.clear();
    lines = 0;
    if (Ended_) return false;
    if (!HeldLine.empty()) {
        text = HeldLine + "\r\n";
        HeldLine.clear();
        lines = 1;
    }
    std::string line;
    bool closed = false;
    while (GetLine(In_, line)) {
        ++Line_;
        std::string_view r = TrimRightV(line);
        if (closed) {
            std::string_view t = TrimV(r);
            if (t.empty() || IsCommentLine(t)) continue;
            if (r == "{") {
                HeldLine.assign(r);
                return true;
            }
            // anything else after a closing line is passed over
            continue;
        }
        text.append(r);
        text += "\r\n";
        ++lines;
        if (r == "}" || r == "},") closed = true;
    }
    Ended_ = true;
    return !TrimV(text).empty();
}

bool TMultipleLineJsonObjectReader::ReadNextObject() {
    std::string text;
    std::int64_t lines = 0;
    while (ReadObjectText(text, lines)) {
        std::string_view t = TrimV(text);
        if (!t.empty() && t.back() == ',') t.remove_suffix(1);
        try {
            Value = std::make_shared<const TJsonValue>(
                ParseJson(t, FileName + " (object ending at line " + std::to_string(Line_) + ")"));
        } catch (const Exception& e) {
            ++BadObjects;
            LastError = e.what();
            LastErrorLine = Line_;
            continue;
        }
        ObjectText.assign(t);
        ++ObjectsRead;
        return true;
    }
    return false;
}

// ---- whole document ---------------------------------------------------------------------------

TWholeJsonObjectReader::TWholeJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
    ObjectCount = 1;
    std::string text = ReadWholeFile(FileName);
    try {
        Parsed_ = std::make_shared<const TJsonValue>(ParseJson(text, FileName));
    } catch (const Exception& first) {
        // a document written on its first line and cut short
        std::string_view trimmed = TrimV(text);
        size_t breaks = std::count(text.begin(), text.end(), '\n');
        if (breaks == 1 && text.back() == '\n' && !trimmed.empty() && trimmed.back() != '}' &&
            trimmed.back() != ']')
            throw Exception("File \"" + FileName + "\" maybe not a valid JSON file.");
        TLog::GetLogger().Debug(std::string("ParseFile Exception: ") + first.what());
        // second attempt on the cleaned text
        std::string cleaned;
        if (!trimmed.empty() && trimmed.front() == '{' && TrimV(trimmed.substr(1)).rfind("[", 0) == 0) {
            std::string_view inner = TrimV(trimmed.substr(1));
            if (!inner.empty() && inner.back() == '}') inner.remove_suffix(1);
            cleaned.assign(inner);
        } else if (trimmed.rfind("data(", 0) == 0) {
            std::string_view inner = trimmed.substr(5);
            if (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
            cleaned.assign(inner);
        } else if (!trimmed.empty() && trimmed.front() == '#') {
            std::string_view rest = trimmed;
            while (!rest.empty() && rest.front() == '#') {
                size_t nl = rest.find('\n');
                rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            }
            cleaned.assign(TrimV(rest));
        } else if (!trimmed.empty() && trimmed.front() == '[') {
            cleaned.assign(trimmed);
        } else {
            size_t brace = trimmed.find('{');
            cleaned = "{";
            if (brace != std::string_view::npos) cleaned.append(trimmed.substr(brace + 1));
        }
        Parsed_ = std::make_shared<const TJsonValue>(ParseJson(cleaned, FileName));
    }
    Value = Parsed_;
}

bool TWholeJsonObjectReader::ReadNextObject() {
    if (ObjectsRead > 0) return false;
    Value = Parsed_;
    ++ObjectsRead;
    return true;
}

// ---- layout detection -------------------------------------------------------------------------

bool TJsonFormatDetector::IsOneObjectPerLine(const std::string& fileName) {
    TInputFileStream in;
    OpenAt0(in, fileName);
    std::string line;
    int objects = 0;
    while (objects < 5 && GetLine(in, line)) {
        std::string_view t = TrimV(line);
        if (IsCommentLine(t)) continue;
        if (t.empty()) continue; // blank lines between objects are common in hand-edited files
        if (!IsWholeObjectLine(t)) return false;
        ++objects;
    }
    return objects != 1 && objects != 0;
}

bool TJsonFormatDetector::IsMultiLineObjects(const std::string& fileName) {
    TInputFileStream in;
    OpenAt0(in, fileName);
    std::string line;
    int counted = 0;
    while (counted < 100 && GetLine(in, line)) {
        std::string_view r = TrimRightV(line);
        if (IsCommentLine(TrimV(r))) continue;
        ++counted;
        if (counted == 1 && r != "{") return false;
        if (r == "}" || r == "},") {
            while (GetLine(in, line)) {
                std::string_view t = TrimV(line);
                if (t.empty() || IsCommentLine(t)) continue;
                return TrimRightV(line) == "{";
            }
            return false;
        }
    }
    return false;
}

std::unique_ptr<TJsonObjectReader> CreateJsonObjectReader(const std::string& fileName) {
    // .ndjson and .jsonl name the line layout
    const std::string_view plain = WithoutCompressionExtension(fileName);
    for (std::string_view ext : {".ndjson", ".jsonl", ".NDJSON", ".JSONL"})
        if (plain.size() > ext.size() && plain.substr(plain.size() - ext.size()) == ext)
            return std::make_unique<TOneLineJsonObjectReader>(fileName);
    if (TJsonFormatDetector::IsOneObjectPerLine(fileName))
        return std::make_unique<TOneLineJsonObjectReader>(fileName);
    if (TJsonFormatDetector::IsMultiLineObjects(fileName))
        return std::make_unique<TMultipleLineJsonObjectReader>(fileName);
    return std::make_unique<TWholeJsonObjectReader>(fileName);
}

// ---- cache ------------------------------------------------------------------------------------

namespace {
struct CacheEntry {
    std::string Path;
    std::int64_t Size = 0, MtimeNs = 0;
    std::shared_ptr<TJsonObjectReader> Reader;
};
std::mutex g_jsonMutex;
std::list<CacheEntry> g_jsonEntries;
} // namespace

std::shared_ptr<TJsonObjectReader> TJsonNodeCache::GetReader(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) throw Exception("Cannot open file \"" + fileName + "\"");
    std::int64_t size = st.st_size;
    std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard<std::mutex> lock(g_jsonMutex);
        for (auto it = g_jsonEntries.begin(); it != g_jsonEntries.end(); ++it) {
            if (it->Path != fileName) continue;
            if (it->Size == size && it->MtimeNs == mtime) return it->Reader;
            g_jsonEntries.erase(it);
            break;
        }
    }
    std::shared_ptr<TJsonObjectReader> reader = CreateJsonObjectReader(fileName);
    if (reader->IsObjectSequence() || size > kMaxCachedBytes) return reader;
    std::lock_guard<std::mutex> lock(g_jsonMutex);
    while (g_jsonEntries.size() >= kMaxEntries)
        g_jsonEntries.pop_front();
    g_jsonEntries.push_back({fileName, size, mtime, reader});
    return reader;
}

std::size_t TJsonNodeCache::Count() {
    std::lock_guard<std::mutex> lock(g_jsonMutex);
    return g_jsonEntries.size();
}

void TJsonNodeCache::Clear() {
    std::lock_guard<std::mutex> lock(g_jsonMutex);
    g_jsonEntries.clear();
}

} // namespace quandrel
