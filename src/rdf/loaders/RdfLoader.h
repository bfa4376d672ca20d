#pragma once
// The contract every syntax loader fulfils: fill the triple table t_spo from one file, all at once
// or batch by batch, collecting the file's prefixes and RDF classes on the way.
#include "rdf/syntax/RdfTerm.h"
#include "rdf/store/TripleTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quandrel {

// Prefix name to namespace IRI, in order of definition. Names compare exactly (RDF prefixes are
// case-sensitive); setting a name again replaces its value, setting it to empty text removes it.
class TRdfPrefixes {
public:
    void Set(std::string_view name, std::string_view iri);
    const std::string* Find(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return List; }
    std::size_t Count() const { return List.size(); }
    void Clear() { List.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> List;
};

// The distinct RDF classes met so far, in order of first appearance; compared exactly.
class TRdfClasses {
public:
    bool Add(std::string_view cls); // false when already there
    bool Contains(std::string_view cls) const { return Seen.find(cls) != Seen.end(); }
    const std::vector<std::string>& Items() const { return List; }
    std::size_t Count() const { return List.size(); }
    const std::string& operator[](std::size_t i) const { return List[i]; }

private:
    std::vector<std::string> List;
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // looked up by view: asked once per rdf:type statement
    std::unordered_set<std::string, THash, std::equal_to<>> Seen;
};

// Between a syntax reader and a projection: a statement with a value holding U+0000 (which the
// grammars allow, but a text column cannot store) becomes a diagnostic instead of a row whose
// value would be cut short at that character. Everything else passes on unchanged.
class TTextColumnGuard : public TRdfSink {
public:
    TTextColumnGuard(TRdfSink& next, std::string fileName) : Next(next), FileName(std::move(fileName)) {}
    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override { Next.Diagnostic(d); }
    void Prefix(std::string_view name, std::string_view iri) override { Next.Prefix(name, iri); }
    void Base(std::string_view iri) override { Next.Base(iri); }

    // The first value of the statement holding U+0000 ("subject", "object", ...), or nullptr.
    static const char* TermHoldingNul(const TRdfStatement& st);
    static std::string NulMessage(const char* term);

private:
    TRdfSink& Next;
    const std::string FileName;
};

class TRdfLoader {
public:
    // Diagnostics beyond this many per file are only counted (the log gets the count at the end).
    static constexpr int MaxLoggedDiagnostics = 20;

    explicit TRdfLoader(std::string fileName);
    virtual ~TRdfLoader();
    TRdfLoader(const TRdfLoader&) = delete;
    TRdfLoader& operator=(const TRdfLoader&) = delete;

    // Sets up and loads the first batch (everything when LoadAll); computes RowEstimate.
    virtual void LoadFirst() = 0;
    // True while part of the file has not been loaded yet.
    virtual bool HasMore() = 0;
    // Empties Table and loads the next batch.
    virtual void LoadNextBatch() = 0;
    // Back to the start of the file: empties Table and loads the first batch again.
    virtual void Restart() = 0;

    // The only way rows enter t_spo. StripAngles is applied to every value except a literal object,
    // whose text (markup such as <p>Hi</p> included) is kept as it is. Flags and class IRI as
    // TTripleTable::AddRow takes them.
    void AddTriple(std::string_view subject, std::string_view predicate, std::string_view object,
                   std::string_view graphName, std::string_view objectDatatype, bool objectIsLiteral = false,
                   std::uint32_t flags = 0, std::string_view classIri = {});

    // Statements (lines, descriptions, objects: each syntax its own unit) per batch of a file read
    // in parts: the syntax's own number, or this one for every syntax when set (tests use it: every
    // file is then read in parts, whatever its size).
    static inline std::int64_t BatchSizeOverride = 0;
    static std::int64_t BatchSizeOr(std::int64_t own) {
        return BatchSizeOverride > 0 ? BatchSizeOverride : own;
    }
    // Expands a prefixed name: only a prefix that starts the text and is followed by ":" (the
    // longest such name wins); IRIs in angle brackets and unknown prefixes are left alone.
    std::string ExpandPrefix(std::string_view text) const;

    // A statement the syntax reader could not read: logged (warn) for the first few, counted always.
    void ReportDiagnostic(const TRdfDiagnostic& d);
    // Logs how many diagnostics were not logged one by one; called when the file has been read.
    void FinishDiagnostics();

    std::string FileName;
    // Shared with the file structure that drives the loader; each loader starts with its own.
    std::shared_ptr<TRdfPrefixes> Prefixes;
    std::shared_ptr<TRdfClasses> Classes;
    std::shared_ptr<TTripleTable> Table;
    bool LoadAll = false;
    std::int64_t RowEstimate = 0;

    // Statements (non-empty, non-comment lines for the line-based syntaxes) read so far.
    std::int64_t StatementCount = 0;
    std::int64_t DiagnosticCount = 0;
    // The first diagnostics of the current pass over the file.
    std::vector<TRdfDiagnostic> Diagnostics;
    // Warnings: everything was read, but some text was repaired on the way (bytes that were not
    // UTF-8). The run is then not a full success either. Each kind comes once per file.
    std::int64_t WarningCount = 0;
    std::vector<TRdfDiagnostic> Warnings;
    // Called for every diagnostic, e.g. by the command-line tool to print it.
    std::function<void(const TRdfDiagnostic&)> OnDiagnostic;

protected:
    // A batch never ends inside a subject: a subject whose statements go on past the end of a
    // batch would become two half rows in the relational mode. BeginBatch empties the table and
    // puts back the rows held from the last batch; EndBatch, when more follows, holds back the
    // rows of the batch's last subject, unless they are all the batch has (the loader then reads
    // on: ReadOn says so).
    void BeginBatch();
    bool ReadOn(bool more);
    void EndBatch(bool more);
    // A new pass over the file: nothing held from the last one.
    void ForgetHeld() { Held.Clear(); }

    bool DiagnosticsFinished = false;
    // After Restart, diagnostics of lines already reported once are not repeated.
    std::int64_t QuietUntilLine = 0;

private:
    TTripleTable::THeldRows Held;
    // ReadOn's scan: rows before this one were found to be of the table's first subject.
    std::int64_t OneSubjectUpTo = 0;
};

} // namespace quandrel
