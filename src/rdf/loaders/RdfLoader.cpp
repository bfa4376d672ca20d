/*
 * Holds the pieces the loaders share: the prefix list and class set a loader fills, the sink that
 * drops NUL-bearing statements, the single path by which rows enter Table, batch cutting at
 * subject boundaries, prefix expansion and diagnostic counting. A batching loader calls
 * BeginBatch, reads, asks ReadOn whether to keep reading, then calls EndBatch; the rows EndBatch
 * holds back are put first by the next BeginBatch.
 */
#include "rdf/loaders/RdfLoader.h"

#include "base/Log.h"
#include "rdf/syntax/RdfUtil.h"

namespace quandrel {

void TRdfPrefixes::Set(std::string_view name, std::string_view iri) {
    // A linear scan over a vector, which keeps definition order; an empty IRI for an existing name
    // removes it.
    for (auto it = List.begin(); it != List.end(); ++it) {
        if (it->first == name) {
            if (iri.empty())
                List.erase(it);
            else
                it->second.assign(iri);
            return;
        }
    }
    // An empty IRI for an unknown name adds nothing.
    if (!iri.empty()) List.emplace_back(std::string(name), std::string(iri));
}

const std::string* TRdfPrefixes::Find(std::string_view name) const {
    for (const auto& [n, v] : List)
        if (n == name) return &v;
    return nullptr;
}

bool TRdfClasses::Add(std::string_view cls) {
    std::string s(cls);
    // Seen keeps one copy and List receives another; a duplicate leaves both unchanged.
    if (!Seen.insert(s).second) return false;
    List.push_back(std::move(s));
    return true;
}

const char* TTextColumnGuard::TermHoldingNul(const TRdfStatement& st) {
    // Checked in this fixed order, so the message names the first term found, e.g. subject before
    // object.
    auto has = [](std::string_view v) { return v.find('\0') != std::string_view::npos; };
    if (has(st.Subject.Value)) return "subject";
    if (has(st.Predicate.Value)) return "predicate";
    if (has(st.Object.Value)) return "object";
    if (has(st.Object.Datatype)) return "datatype";
    if (has(st.Object.Language)) return "language tag";
    if (has(st.Graph.Value)) return "graph label";
    return nullptr;
}

std::string TTextColumnGuard::NulMessage(const char* term) {
    return std::string("the ") + term +
           " holds the character U+0000 (NUL), which a text column cannot store; statement skipped";
}

void TTextColumnGuard::Statement(const TRdfStatement& st) {
    if (const char* term = TermHoldingNul(st)) {
        TRdfDiagnostic d;
        d.File = FileName;
        d.Line = st.Line;
        d.Column = st.Column;
        d.Message = NulMessage(term);
        // The statement is dropped, and the diagnostic carries its line and column.
        Next.Diagnostic(d);
        return;
    }
    Next.Statement(st);
}

TRdfLoader::TRdfLoader(std::string fileName)
    : FileName(std::move(fileName)), Prefixes(std::make_shared<TRdfPrefixes>()),
      Classes(std::make_shared<TRdfClasses>()), Table(std::make_shared<TTripleTable>()) {}

TRdfLoader::~TRdfLoader() = default;

void TRdfLoader::AddTriple(std::string_view subject, std::string_view predicate, std::string_view object,
                           std::string_view graphName, std::string_view objectDatatype, bool objectIsLiteral,
                           std::uint32_t flags, std::string_view classIri) {
    Table->AddRow(StripAnglesView(subject), StripAnglesView(predicate),
                  objectIsLiteral ? object : StripAnglesView(object), StripAnglesView(graphName),
                  StripAnglesView(objectDatatype), flags, classIri);
}

void TRdfLoader::BeginBatch() {
    Table->Clear();
    // Rows of the previous batch's last subject come first, so that subject's statements stay
    // together.
    Table->AddHeld(Held);
    Held.Clear();
    // Restarts ReadOn's incremental scan for the new batch.
    OneSubjectUpTo = 0;
}

bool TRdfLoader::ReadOn(bool more) {
    const TTripleTable& t = *Table;
    const std::int64_t n = t.RowCount();
    if (!more || n == 0) return false;
    // Only the rows added since the last call are compared: a subject of a million statements
    // is scanned once, not once per batch.
    const std::string_view first = t.Value(0, TTripleTable::colSubject);
    // True only while every row so far has the first row's subject; e.g. 1000 rows all of subject
    // A make the loader read another round.
    for (; OneSubjectUpTo < n; ++OneSubjectUpTo)
        if (t.Value(OneSubjectUpTo, TTripleTable::colSubject) != first) return false;
    return true;
}

void TRdfLoader::EndBatch(bool more) {
    const std::int64_t n = Table->RowCount();
    if (!more || n == 0) return;
    const std::string_view last = Table->Value(n - 1, TTripleTable::colSubject);
    std::int64_t from = n - 1;
    // Walks back over the last subject's run. Subjects A, A, B, B, B give from = 2, so the three B
    // rows are held back and the two A rows stay.
    while (from > 0 && Table->Value(from - 1, TTripleTable::colSubject) == last)
        --from;
    if (from == 0) return; // the batch is that subject alone (ReadOn was not asked)
    Table->TakeTail(from, Held);
}

std::string TRdfLoader::ExpandPrefix(std::string_view text) const {
    std::size_t colon = text.find(':');
    // With no colon, or for an IRI in angle brackets, the text comes back unchanged.
    if (colon == std::string_view::npos || (!text.empty() && text.front() == '<')) return std::string(text);
    // The name before the first ":" is the only candidate, so the longest defined name that is
    // followed by ":" at the start of the text is exactly that one.
    const std::string* ns = Prefixes->Find(text.substr(0, colon));
    if (!ns) return std::string(text);
    // For example, with prefix ex bound to N, "ex:item" becomes N followed by "item".
    return *ns + std::string(text.substr(colon + 1));
}

void TRdfLoader::ReportDiagnostic(const TRdfDiagnostic& d) {
    // Warnings skip the QuietUntilLine check, so a restarted pass repeats them. Every warning is
    // logged, but only the first MaxLoggedDiagnostics are kept.
    if (d.Warning) {
        // logged and shown, but nothing was skipped: not counted with the statements not read
        ++WarningCount;
        if (Warnings.size() < MaxLoggedDiagnostics) Warnings.push_back(d);
        TLog::GetLogger().Warn(d.ToString());
        if (OnDiagnostic) OnDiagnostic(d);
        return;
    }
    // Errors on lines already reported in an earlier pass are neither counted nor shown again.
    if (d.Line <= QuietUntilLine) return;
    ++DiagnosticCount;
    // Only the first 20 errors are kept and logged; the rest are only counted, for
    // FinishDiagnostics.
    if (Diagnostics.size() < MaxLoggedDiagnostics) {
        Diagnostics.push_back(d);
        TLog::GetLogger().Warn(d.ToString());
    }
    if (OnDiagnostic) OnDiagnostic(d);
}

void TRdfLoader::FinishDiagnostics() {
    // Runs once per loader, even across several passes.
    if (DiagnosticsFinished) return;
    DiagnosticsFinished = true;
    // For example, 25 diagnostics log that 5 more statements could not be read.
    if (DiagnosticCount > MaxLoggedDiagnostics)
        TLog::GetLogger().Warn(FileName + ": " + std::to_string(DiagnosticCount - MaxLoggedDiagnostics) +
                               " more statements could not be read");
}

} // namespace quandrel
