#pragma once
// Turtle 1.1 push parser (also reads N3 files: N3-only constructs are reported and skipped).
// The reader pulls bytes from a file or a string and hands every triple to a TRdfSink. It is
// lenient: a syntax error gives a diagnostic "file:line:col: message", the statement is skipped
// up to its final "." and reading goes on. It never throws on bad input.
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel {

// Resolves a reference against an absolute base IRI (RFC 3986, section 5.2).
std::string ResolveIriRef(std::string_view base, std::string_view ref);

class TTurtleReader {
public:
    // A statement whose text runs past this many bytes ends the reading with an Exception that
    // names file and line (see TBlockTextReader::DefaultMaxLineBytes).
    std::int64_t MaxStatementBytes = INT64_MAX;
    // Reads the file at path; base is the IRI relative references resolve against until the
    // document declares one (empty: relative IRIs are kept as written).
    static std::unique_ptr<TTurtleReader> FromFile(const std::string& path, std::string base = {});
    static std::unique_ptr<TTurtleReader> FromString(std::string text, std::string displayName = "<string>",
                                                     std::string base = {});
    ~TTurtleReader();

    // Parses top-level statements until maxStatements triple statements were completed (0: no
    // limit) or the input ends. Directives do not count. Returns true while input remains.
    bool ReadStatements(TRdfSink& sink, std::int64_t maxStatements = 0);
    // Goes back to the start of the input; prefixes and base are forgotten, blank-node numbering
    // starts again, so a second pass gives the same labels.
    void Rewind();

    std::int64_t Line() const { return Line_; }
    std::int64_t ErrorCount() const { return Errors_; }
    std::int64_t BytesRead() const; // position in the input, for progress and estimates
    const std::string& FileName() const { return Name_; }

private:
    TTurtleReader() = default;
    struct Term;
    struct Failure;

    // input
    int Peek(size_t ahead = 0);
    std::uint32_t PeekCodePoint(size_t ahead, int& len);
    int Get();
    bool Fill(size_t need);
    bool AtEnd();

    // grammar
    void SkipWs();
    bool Statement();
    void Directive(bool sparql, bool isBase);
    void Triples();
    void PredicateObjectList(const Term& subject);
    void ObjectList(const Term& subject, const Term& predicate, bool single = false);
    Term Subject();
    Term Predicate();
    Term CollectionFor(const Term* subject, const Term* predicate);
    Term Literal();
    Term NumericLiteral();
    void ReadIriRef(std::string& out);
    void ReadPrefixedName(Term& t, bool allowKeyword, bool* keyword);
    bool FastPrefixedName(Term& t);
    size_t TakeRun(std::string& out, const bool* stop);
    void ReadString(std::string& out);
    void ReadLangTag(std::string& out);
    void ReadBlankLabel(std::string& out);
    void ReadUchar(std::string& out, int len);
    std::string* NewBlank(Term& t);
    void Emit(const Term& s, const Term& p, const Term& o);
    void Nest();
    [[noreturn]] void Fail(const std::string& message);
    void Recover();
    std::string* Slot();
    void NoteInvalidBytes(size_t decodedBefore, size_t rawUsed);
    void SendPendingWarning();
    std::string MapLabel(std::string_view label) const;

    std::string Name_;
    std::string Base_;
    std::string InitialBase_;
    std::FILE* File_ = nullptr;
    bool Eof_ = false;
    std::string Buf_;            // decoded text (UTF-8)
    std::string Raw_;            // bytes read but not decoded yet (a character cut by the chunk end)
    bool WarnedInvalid_ = false; // one warning per file, not per pass
    std::unique_ptr<TRdfDiagnostic> PendingWarning_;
    size_t Pos_ = 0;
    std::int64_t Consumed_ = 0; // bytes dropped from the front of Buf_
    std::int64_t Line_ = 1;
    std::int64_t Col_ = 1;
    std::int64_t StLine_ = 1, StCol_ = 1;
    std::int64_t StStart_ = 0; // offset of the statement's first byte in the decoded text
    std::int64_t Errors_ = 0;
    std::uint64_t BlankCounter_ = 0;
    int Depth_ = 0;
    bool LineBreakInString_ = false;
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // looked up by view: once per prefixed name
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> Prefixes_;
    struct TPrefixSlot {
        const std::string* Name = nullptr;
        const std::string* Iri = nullptr;
    };
    static constexpr size_t kPrefixCacheSize = 61;
    TPrefixSlot PrefixCache_[kPrefixCacheSize];
    const std::string* FindPrefix(std::string_view name);
    std::vector<std::unique_ptr<std::string>> Pool_;
    size_t PoolUsed_ = 0;
    std::string Tmp_;
    TRdfSink* Sink_ = nullptr;
};

} // namespace quandrel
