/*
 * Streams RDF statements into COPY-ready rows for the tables of a TTablesPlan. Statement groups
 * statements by subject in a bounded set of open subjects. When the set is full, it closes the
 * least recently used one. Close merges the subject's rdf:type classes with the class set Nodes
 * recorded for it at an earlier close, to pick the tables. EmitRow then maps each stored value to
 * a column through the (predicate, language) lookup built in the TImpl constructor. All of this
 * state lives in TImpl, which reports back through its Owner. Finish must follow the last
 * Statement to emit the subjects still open, and ReadFile does both.
 */
#include "rdf/table/NodeTable.h"
#include "base/SqlQuote.h"
#include "rdf/table/TablesPlan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace quandrel {

namespace {

constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// Marks "no untyped table in the plan".
constexpr std::uint32_t kNoTable = UINT32_MAX;



// One element of an array literal, double-quoted with " and \ escaped, then COPY-escaped.
void AppendCopyElement(std::string& out, std::string_view v) {
    // Quoting escapes happen at two levels. An element a"b\c is written as "a\\"b\\\\c". COPY
    // reads that as "a\"b\\c", the array literal whose element is a"b\c.
    out += '"';
    for (char c : v) {
        switch (c) {
        case '\\':
            out += "\\\\\\\\"; // \\ in the literal, each backslash doubled for COPY
            break;
        case '"':
            out += "\\\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    out += '"';
}

// One statement of an open subject: its value is Text[Offset, Offset + Size) of the subject.
struct TRecord {
    // Predicate and Language are ids from TImpl's Predicates and Languages. Kind is the object's
    // term kind, and Value is the literal kind that LiteralKind found for untagged literals.
    std::uint32_t Predicate = 0, Language = 0;
    TTermKind Kind = TTermKind::None;
    TValueKind Value = TValueKind::Text;
    std::uint32_t Offset = 0, Size = 0;
    std::int64_t Line = 0, Column = 0;
};

// LastUse drives the eviction choice. Reopened and PriorSet capture what Nodes knew about the
// subject when it was opened. Records point into Text, which holds each object's text back to
// back.
struct TOpenSubject {
    std::uint64_t Key = 0;
    std::uint64_t LastUse = 0;
    bool Reopened = false;
    std::uint32_t PriorSet = 0;
    std::string Subject; // IRI or _:label
    std::vector<std::uint32_t> Types;
    std::vector<TRecord> Records;
    std::string Text;
};

} // namespace

struct TTablesRows::TImpl {
    TImpl(const TTablesPlan& plan, std::int64_t max) : Plan(plan), Nodes(max) {
        // The key column is skipped. Each other column is indexed by its predicate id in the high
        // 32 bits and its language id in the low 32, the same key EmitRow builds from a record.
        TypePredicate = Predicates.Id(kRdfType);
        Columns.resize(plan.Tables.size());
        for (std::size_t t = 0; t < plan.Tables.size(); ++t) {
            const auto& cols = plan.Tables[t].Columns;
            for (std::size_t c = 1; c < cols.size(); ++c) {
                const std::uint64_t key =
                    (std::uint64_t(Predicates.Id(cols[c].Predicate)) << 32) | Languages.Id(cols[c].Language);
                Columns[t].emplace(key, static_cast<std::uint32_t>(c));
            }
            // The untyped table is not a class. Close reaches it through UntypedTable when a
            // subject has no classes.
            if (plan.Tables[t].Class != kProfileUntyped)
                TableOfClass.emplace(ClassId(plan.Tables[t].Class), static_cast<std::uint32_t>(t));
        }
        const int untyped = plan.FindByClass(std::string(kProfileUntyped));
        UntypedTable = untyped < 0 ? kNoTable : static_cast<std::uint32_t>(untyped);
        // Open never grows past OpenSubjects: Statement only appends below that size.
        Open.reserve(TSourceProfile::OpenSubjects);
    }

    const TTablesPlan& Plan;
    TNames Predicates{true}, Languages{true};
    TIdMap ClassIds;
    std::unordered_map<std::uint32_t, std::uint32_t> TableOfClass;
    std::uint32_t UntypedTable = kNoTable;
    TClassSets ClassSets;
    std::vector<std::unordered_map<std::uint64_t, std::uint32_t>> Columns; // predicate << 32 | language
    std::unordered_map<std::string, TXsdFamily, TViewHash, std::equal_to<>> Families;
    TNodeTable Nodes;
    bool Overflow = false;
    std::uint32_t TypePredicate = 0;
    std::vector<TOpenSubject> Open;
    std::uint64_t Clock = 0;
    std::string Lower;
    TRow Row;
    std::vector<std::uint32_t> Counts;
    TTablesRows* Owner = nullptr;

    // Ids are handed out densely from 0 in first-seen order. The same ids go into TableOfClass,
    // the subjects' Types and ClassSets.
    std::uint32_t ClassId(std::string_view iri) {
        auto it = ClassIds.find(iri);
        if (it != ClassIds.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(ClassIds.size());
        ClassIds.emplace(std::string(iri), id);
        return id;
    }

    void Reject(const TRecord& r, const std::string& why) {
        // Rejections are counted even when no callback is set.
        ++Owner->RejectedCount;
        if (!Owner->OnRejected) return;
        TRdfDiagnostic d;
        d.File = Owner->FileName;
        d.Line = r.Line;
        d.Column = r.Column;
        d.Message = why;
        Owner->OnRejected(d);
    }

    std::string Describe(const TOpenSubject& s, const TRecord& r, std::string_view value) const {
        // A value over 60 bytes is shortened. Trailing continuation bytes are popped, then the
        // lead byte they belonged to, so no partial UTF-8 sequence is shown, even if a whole last
        // character goes with it.
        std::string shown(value.substr(0, 60));
        if (value.size() > 60) {
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
                shown.pop_back();
            if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
            shown += "... (" + std::to_string(value.size()) + " bytes)";
        }
        std::string out = "\"" + shown + "\" of <" + Predicates[r.Predicate] + ">";
        if (r.Language) out += " @" + Languages[r.Language];
        return out + " of " + s.Subject;
    }

    // Row and Counts are reused members, so every cell is reset here or in the final loop. Checks
    // run in order: known column, kind, NUL byte, second value. A record that fails one is
    // rejected and skipped, and the rest of the row is still built.
    void EmitRow(TOpenSubject& s, std::uint32_t t, bool merged) {
        const TTablesTable& table = Plan.Tables[t];
        const auto& cols = table.Columns;
        Row.resize(cols.size());
        Counts.assign(cols.size(), 0);
        Row[0].emplace();
        Row[0]->clear();
        AppendCopyText(*Row[0], s.Subject);
        for (const TRecord& r : s.Records) {
            const std::string_view value(s.Text.data() + r.Offset, r.Size);
            auto it = Columns[t].find((std::uint64_t(r.Predicate) << 32) | r.Language);
            if (it == Columns[t].end()) {
                Reject(r, "no column of table " + table.Name + " for " + Describe(s, r, value));
                continue;
            }
            const std::uint32_t c = it->second;
            const TTablesColumn& col = cols[c];
            // IRIs and blank nodes are checked as text, so a non-text column rejects them.
            const TValueKind kind = r.Kind == TTermKind::Literal ? r.Value : TValueKind::Text;
            if (!KindHolds(col.Kind, kind)) {
                Reject(r, "not a valid " + col.SqlType + " for column " + col.Name + " of table " +
                              table.Name + ": " + Describe(s, r, value));
                continue;
            }
            if (std::memchr(value.data(), 0, value.size())) {
                Reject(r, "a NUL character, which a PostgreSQL text cannot hold: " + Describe(s, r, value));
                continue;
            }
            // For a single-valued column the first value wins. "a" then "b" keeps "a" and rejects
            // "b".
            if (!col.Array && Counts[c] > 0) {
                Reject(r, "a second value for the single-valued column " + col.Name + " of table " +
                              table.Name + ": " + Describe(s, r, value));
                continue;
            }
            if (Counts[c] == 0) {
                Row[c].emplace();
                Row[c]->clear();
                if (col.Array) Row[c]->push_back('{');
            } else {
                Row[c]->push_back(',');
            }
            ++Counts[c];
            if (col.Array)
                AppendCopyElement(*Row[c], value);
            else
                AppendCopyText(*Row[c], value);
        }
        // Columns with no accepted value become NULL. Array cells get their closing brace, so
        // values x and y give {"x","y"}.
        for (std::size_t c = 1; c < cols.size(); ++c) {
            if (Counts[c] == 0)
                Row[c].reset();
            else if (cols[c].Array)
                Row[c]->push_back('}');
        }
        ++Owner->RowsPerTable[t];
        if (merged) ++Owner->MergedPerTable[t];
        if (Owner->OnRow) Owner->OnRow(t, Row, merged);
    }

    void Close(TOpenSubject& s) {
        // A reopened subject adds the classes it closed with before. The binary_search below
        // relies on the class sets held by ClassSets being sorted.
        std::vector<std::uint32_t> classes = s.Types;
        const std::vector<std::uint32_t>* prior = nullptr;
        if (s.Reopened) {
            prior = &ClassSets[s.PriorSet];
            classes.insert(classes.end(), prior->begin(), prior->end());
        }
        const std::uint32_t set = ClassSets.Id(std::move(classes));
        // A false return means the node table is full and no longer remembers this subject. A
        // later return then cannot be recognized as a reopening.
        if (!Nodes.Insert(s.Key, set)) Overflow = true;
        const std::vector<std::uint32_t>& now = ClassSets[set];
        // ClassSets may grow in ClassSets.Id: prior is looked up again
        if (s.Reopened) prior = &ClassSets[s.PriorSet];
        // A subject with no class goes to the untyped table. That row is merged only if the
        // subject was also classless before. Without an untyped table, the row is only counted as
        // left out.
        if (now.empty()) {
            if (UntypedTable == kNoTable)
                ++Owner->LeftOutRows;
            else
                EmitRow(s, UntypedTable, s.Reopened && prior->empty());
        }
        // Every class in the combined set gets a row. Tables the subject already had a row in get
        // merged rows, and a class first seen now gets a first row.
        for (std::uint32_t c : now) {
            auto it = TableOfClass.find(c);
            if (it == TableOfClass.end()) {
                ++Owner->LeftOutRows;
                continue;
            }
            const bool merged = s.Reopened && std::binary_search(prior->begin(), prior->end(), c);
            EmitRow(s, it->second, merged);
        }
        // Clearing keeps the buffers' capacity for the next subject that reuses this slot.
        s.Types.clear();
        s.Records.clear();
        s.Text.clear();
    }
};

TTablesRows::TTablesRows(const TTablesPlan& plan, std::int64_t maxTrackedNodes)
    : RowsPerTable(plan.Tables.size(), 0), MergedPerTable(plan.Tables.size(), 0),
      Impl_(new TImpl(plan, maxTrackedNodes)) {
    // Set after construction so TImpl can update counters and call the callbacks.
    Impl_->Owner = this;
}

TTablesRows::~TTablesRows() = default;

void TTablesRows::AppendCopyLine(std::string& out, const TRow& row) {
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (c) out.push_back('\t');
        // An absent cell is written as \N, COPY's NULL. For example {"s", NULL, "{...}"} becomes
        // s, \N and {...} separated by tabs, plus a newline.
        if (row[c])
            out += *row[c];
        else
            out += "\\N";
    }
    out.push_back('\n');
}

bool TTablesRows::Overflowed() const {
    return Impl_->Overflow;
}

void TTablesRows::ReadFile(const std::string& path) {
    FileName = path;
    ReadRdfFile(path, *this);
    Finish();
}

void TTablesRows::Statement(const TRdfStatement& st) {
    TImpl& m = *Impl_;
    ++StatementCount;
    const std::uint64_t key = NodeKey(st.Subject);
    TOpenSubject* s = nullptr;
    // A linear search, bounded by OpenSubjects.
    for (TOpenSubject& o : m.Open)
        if (o.Key == key) {
            s = &o;
            break;
        }
    if (!s) {
        if (static_cast<int>(m.Open.size()) < TSourceProfile::OpenSubjects) {
            s = &m.Open.emplace_back();
        } else {
            // When all slots are busy, the least recently used subject is closed and its slot
            // reused for the new one.
            s = &*std::min_element(
                m.Open.begin(), m.Open.end(),
                [](const TOpenSubject& a, const TOpenSubject& b) { return a.LastUse < b.LastUse; });
            m.Close(*s);
        }
        s->Key = key;
        // Nodes knows the key only if the subject was already closed once, which makes this a
        // reopening.
        const std::uint32_t* known = m.Nodes.Find(key);
        s->Reopened = known != nullptr;
        s->PriorSet = known ? *known : 0;
        // Blank nodes get "_:" so the key text matches a blank-node object elsewhere, which is
        // written the same way.
        s->Subject.assign(st.Subject.Kind == TTermKind::BlankNode ? "_:" : "");
        s->Subject.append(st.Subject.Value);
    }
    s->LastUse = ++m.Clock;

    const std::uint32_t predicate = m.Predicates.Id(st.Predicate.Value);
    // rdf:type with an IRI object only adds a class. Blank-node or literal types fall through and
    // are stored as ordinary values.
    if (predicate == m.TypePredicate && st.Object.Kind == TTermKind::Iri) {
        s->Types.push_back(m.ClassId(st.Object.Value));
        return;
    }
    TRecord r;
    r.Predicate = predicate;
    r.Kind = st.Object.Kind;
    r.Line = st.Line;
    r.Column = st.Column;
    r.Offset = static_cast<std::uint32_t>(s->Text.size());
    if (r.Kind == TTermKind::Literal) {
        if (!st.Object.Language.empty()) {
            // Tags are lower-cased in ASCII to match the lower-case tags in the plan's column
            // keys, so "EN" and "en" share a column.
            m.Lower.assign(st.Object.Language);
            for (char& c : m.Lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            r.Language = m.Languages.Id(m.Lower);
        } else {
            // The datatype's family is looked up once per datatype string and cached in Families.
            auto it = m.Families.find(st.Object.Datatype);
            if (it == m.Families.end())
                it = m.Families.emplace(std::string(st.Object.Datatype), XsdFamilyOf(st.Object.Datatype))
                         .first;
            r.Value = LiteralKind(it->second, st.Object.Value);
        }
    } else if (r.Kind == TTermKind::BlankNode) {
        s->Text += "_:";
    }
    s->Text.append(st.Object.Value);
    // Offset and Size are 32-bit, so a subject's Text is assumed to stay under 4 GiB.
    r.Size = static_cast<std::uint32_t>(s->Text.size() - r.Offset);
    s->Records.push_back(r);
}

void TTablesRows::Diagnostic(const TRdfDiagnostic& d) {
    ++DiagnosticCount;
    if (OnDiagnostic) OnDiagnostic(d);
}

void TTablesRows::Finish() {
    TImpl& m = *Impl_;
    // Sorting by LastUse closes the remaining subjects oldest-first, the same order eviction would
    // have used.
    std::sort(m.Open.begin(), m.Open.end(),
              [](const TOpenSubject& a, const TOpenSubject& b) { return a.LastUse < b.LastUse; });
    for (TOpenSubject& s : m.Open)
        m.Close(s);
    // Clearing Open leaves a later Statement to start with fresh slots.
    m.Open.clear();
}

} // namespace quandrel
