#pragma once
// JSON files as a sequence of objects. Three layouts: one object per line (NDJSON), several
// multi-line objects one after another, and one whole document. The line layouts are read one
// object at a time, so a large file never sits in memory whole.
#include "rdf/syntax/JsonValue.h"
#include "textio/InputStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quandrel {

// A line that is a comment in the line layouts: "#...", "//...", or "/* ... */".
bool IsCommentLine(std::string_view text);

class TJsonObjectReader {
public:
    explicit TJsonObjectReader(std::string fileName) : FileName(std::move(fileName)) {}
    virtual ~TJsonObjectReader() = default;

    std::string FileName;
    std::int64_t ObjectCount = 0; // estimated number of objects in the file
    std::string ObjectText;       // text of the object read last
    std::shared_ptr<const TJsonValue> Value;
    std::int64_t ObjectsRead = 0;
    std::int64_t BadObjects = 0; // objects skipped because they did not parse
    std::string LastError;       // message of the last skipped object
    std::int64_t LastErrorLine = 0;

    virtual void CountObjects() = 0;
    virtual std::int64_t LinePosition() const = 0;
    virtual bool IsObjectSequence() const = 0;
    virtual void Rewind() = 0;
    // Reads and parses the next object into Value; false at the end. An object that does not
    // parse is skipped (BadObjects, LastError) in the line layouts.
    virtual bool ReadNextObject() = 0;
};

class TOneLineJsonObjectReader : public TJsonObjectReader {
public:
    explicit TOneLineJsonObjectReader(const std::string& fileName);
    std::int64_t CommentLines = 0;
    void CountObjects() override;
    std::int64_t LinePosition() const override { return Line_; }
    bool IsObjectSequence() const override { return true; }
    void Rewind() override;
    bool ReadNextObject() override;

private:
    TInputFileStream In_;
    std::int64_t Line_ = 0;
    std::string LineBuf_;
    // the tree the next object is parsed into: the one read before last, when nobody holds it
    std::shared_ptr<TJsonValue> Spare_;
};

class TMultipleLineJsonObjectReader : public TJsonObjectReader {
public:
    explicit TMultipleLineJsonObjectReader(const std::string& fileName);
    std::int64_t ObjectLines = 0;
    std::string HeldLine;
    void CountObjects() override;
    std::int64_t LinePosition() const override { return Line_; }
    bool IsObjectSequence() const override { return true; }
    void Rewind() override;
    bool ReadNextObject() override;

private:
    bool ReadObjectText(std::string& text, std::int64_t& lines);
    TInputFileStream In_;
    std::int64_t Line_ = 0;
    bool Ended_ = false;
};

class TWholeJsonObjectReader : public TJsonObjectReader {
public:
    explicit TWholeJsonObjectReader(const std::string& fileName);
    void CountObjects() override { ObjectCount = 1; }
    std::int64_t LinePosition() const override { return 1; }
    bool IsObjectSequence() const override { return false; }
    void Rewind() override { ObjectsRead = 0; }
    bool ReadNextObject() override;

private:
    std::shared_ptr<const TJsonValue> Parsed_;
};

class TJsonFormatDetector {
public:
    static bool IsOneObjectPerLine(const std::string& fileName);
    static bool IsMultiLineObjects(const std::string& fileName);
};

std::unique_ptr<TJsonObjectReader> CreateJsonObjectReader(const std::string& fileName);

// Whole-document readers (up to 20 MiB) kept per file: exact path, size and modification time.
// Line-layout readers stream and are made fresh for every caller.
class TJsonNodeCache {
public:
    static constexpr std::int64_t kMaxCachedBytes = 20 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 21;
    static std::shared_ptr<TJsonObjectReader> GetReader(const std::string& fileName);
    static std::size_t Count();
    static void Clear();
};

} // namespace quandrel
