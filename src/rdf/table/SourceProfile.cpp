/*
 * Builds a per-class, per-predicate profile of an RDF source from statements pushed to it one at a
 * time. Statement keeps up to OpenSubjects subjects open, each with its statements as compact
 * records and its rdf:type classes; when a slot is needed, the least recently used subject is
 * closed, and Finish closes the rest. Close adds a subject's records to statistics keyed by
 * (class, predicate) and stores its class set in the node table, so that objects pointing to it
 * can be resolved; objects not yet seen wait in Pending. Finish resolves those, then builds and
 * sorts the TClassProfile results that ToTsv prints.
 */
#include "rdf/table/SourceProfile.h"
#include "base/SqlQuote.h"

#include "base/Exception.h"
#include "rdf/syntax/JsonLdProcessor.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/TurtleReader.h"
#include "rdf/table/NodeTable.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace quandrel {

namespace {

constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view kRdfLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

// Class ids: 0 is "untyped", real classes from 1; two more ids name objects without a class.
constexpr std::uint32_t kUntypedId = 0;
// The two reserved ids sit at the top of the 32-bit range, away from class ids that count up from
// 0; Sorted turns them into kProfileExternal and kProfileUnknown.
constexpr std::uint32_t kExternalId = 0xFFFFFFFEu;
constexpr std::uint32_t kUnknownId = 0xFFFFFFFFu;
// Node table values: the class set id, with this bit once the subject was counted as scattered.
constexpr std::uint32_t kScatteredBit = 0x80000000u;
// Marks a datatype whose family has not been looked up yet; Families is filled the first time each
// datatype id is met.
constexpr std::uint8_t kNoFamily = 0xFF;

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "é" is the two bytes C3 A9, and only C3 counts, giving 1.
std::int64_t CodePoints(std::string_view s) {
    std::int64_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}


using TCounts = std::unordered_map<std::uint32_t, std::int64_t>;

// One (class, predicate) pair. Subjects counts runs of the predicate, one per closed subject. Max
// is the longest run, MaxUntagged the most untagged values in a run, and LanguageMax the most
// values per language in a run.
struct TStats {
    std::int64_t Subjects = 0, Max = 0, Iri = 0, Blank = 0, Literal = 0, Longest = 0, MaxUntagged = 0;
    TCounts Datatypes, Languages, Targets, LanguageMax;
    TValueKind Kind = TValueKind::None; // of the values without a language tag
};

// One statement of an open subject, kept until the subject's classes are known.
struct TRecord {
    std::uint32_t Predicate = 0;
    TTermKind Kind = TTermKind::None;
    TValueKind Value = TValueKind::Text; // of a literal without a language tag
    std::uint32_t Datatype = 0, Language = 0;
    std::int64_t Length = 0;
    std::uint64_t Object = 0; // node key of an IRI or blank object
};

// LastUse holds the Clock stamp of the subject's latest statement; Statement evicts the slot with
// the smallest stamp.
struct TOpenSubject {
    std::uint64_t Key = 0;
    std::uint64_t LastUse = 0;
    bool Reopened = false;        // the node table knew it: its statements came back
    std::uint32_t PriorValue = 0; // its node table value when reopened
    std::vector<std::uint32_t> Types;
    std::vector<TRecord> Records;
};

// An object whose classes were unknown when its subject closed, together with the (class,
// predicate) statistics that are credited once Finish can look it up.
struct TPending {
    std::uint64_t Object;
    std::uint32_t Class, Predicate;
};

// With names given, the ids are datatype or language ids; with names null, they are class ids,
// where the two reserved ids map to their profile names. Ties in count are broken by name, so the
// order does not depend on the unordered_map's iteration order.
std::vector<std::pair<std::string, std::int64_t>> Sorted(const TCounts& counts, const TNames* names,
                                                         const std::vector<std::string>* classNames) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& [id, n] : counts) {
        std::string name;
        if (names)
            name = (*names)[id];
        else if (id == kExternalId)
            name = kProfileExternal;
        else if (id == kUnknownId)
            name = kProfileUnknown;
        else
            name = (*classNames)[id];
        out.emplace_back(std::move(name), n);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}


// Writes "name=count" pairs separated by single spaces, for example "a=3 b=2", with each name
// passed through AppendCopyText.
void AppendList(std::string& out, const std::vector<std::pair<std::string, std::int64_t>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out.push_back(' ');
        AppendCopyText(out, list[i].first);
        out += '=' + std::to_string(list[i].second);
    }
}

} // namespace

struct TSourceProfile::TImpl {
    // Id 0 is reserved for untyped, so the three class vectors start with one entry each and stay
    // the same length. The ids for xsd:string and rdf:langString are fixed up front, so literals
    // can be compared with them by id.
    explicit TImpl(std::int64_t max) : Nodes(max), MaxPending(max) {
        ClassNames.emplace_back(kProfileUntyped);
        ClassSubjects.push_back(0);
        ClassScattered.push_back(0);
        Open.reserve(OpenSubjects);
        XsdString = Literals.Id(kXsdString);
        LangString = Literals.Id(kRdfLangString);
    }

    TNames Predicates, Literals; // Literals: datatypes and languages
    TIdMap ClassIds;
    std::vector<std::string> ClassNames;
    std::vector<std::int64_t> ClassSubjects, ClassScattered;
    TClassSets ClassSets;
    std::unordered_map<std::uint64_t, TStats> Stats; // class id << 32 | predicate id
    TNodeTable Nodes;
    std::vector<TPending> Pending;
    std::int64_t MaxPending;
    bool Overflow = false;
    std::uint32_t XsdString = 0, LangString = 0, TypePredicate = UINT32_MAX;
    std::vector<std::uint8_t> Families; // TXsdFamily by datatype id (Literals); kNoFamily until met
    std::vector<TOpenSubject> Open;
    std::uint64_t Clock = 0;
    std::string Lower;
    std::vector<TClassProfile> Result;
    bool Finished = false;
    std::int64_t* SubjectCount = nullptr;
    std::vector<std::pair<std::uint32_t, std::int64_t>> Tagged; // Close: values per language

    // Returns the existing id for the IRI, or appends a new class with zero counts to all three
    // parallel vectors.
    std::uint32_t ClassId(std::string_view iri) {
        auto it = ClassIds.find(iri);
        if (it != ClassIds.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(ClassNames.size());
        ClassNames.emplace_back(iri);
        ClassSubjects.push_back(0);
        ClassScattered.push_back(0);
        ClassIds.emplace(ClassNames.back(), id);
        return id;
    }
    TStats& StatsOf(std::uint32_t cls, std::uint32_t pred) {
        // The class goes in the high 32 bits and the predicate in the low 32 bits; for example,
        // class 2 and predicate 5 give 0x0000000200000005.
        return Stats[(std::uint64_t(cls) << 32) | pred];
    }
    // Adds n to the classes of the node behind key in the counts (untyped when it has none).
    void CountTargets(TCounts& targets, std::uint32_t value) {
        // The value comes from the node table, so the scattered bit is masked off to get the
        // class-set id. Each class in the set gets +1, and an empty set counts once as untyped.
        const auto& set = ClassSets[value & ~kScatteredBit];
        if (set.empty()) ++targets[kUntypedId];
        for (std::uint32_t c : set)
            ++targets[c];
    }

    // Turns a subject's held records into statistics for every one of its classes, then empties
    // the slot for reuse.
    void Close(TOpenSubject& s) {
        std::vector<std::uint32_t> classes;
        if (s.Reopened) {
            // a copy: ClassSets.Id may grow the list
            const std::vector<std::uint32_t> prior = ClassSets[s.PriorValue & ~kScatteredBit];
            // A reopened subject's classes are its earlier set plus the types seen since then.
            // Only classes it newly gains raise ClassSubjects, and SubjectCount is not raised
            // again, so the subject is not counted twice.
            classes = prior;
            classes.insert(classes.end(), s.Types.begin(), s.Types.end());
            const std::uint32_t set = ClassSets.Id(classes);
            classes = ClassSets[set];
            // counted as a subject of the classes it did not have before
            for (std::uint32_t c : classes)
                if (std::find(prior.begin(), prior.end(), c) == prior.end()) ++ClassSubjects[c];
            // The untyped fallback is added only after the subject counts above, so a reopened
            // subject that is still untyped is not counted as untyped a second time.
            if (classes.empty()) classes.push_back(kUntypedId);
            // The scattered bit in the prior value makes each subject raise ClassScattered only
            // once, however often it comes back.
            if (!(s.PriorValue & kScatteredBit))
                for (std::uint32_t c : classes)
                    ++ClassScattered[c];
            // The entry is overwritten with the merged set and the bit set. The result of Insert
            // is not checked here, because the key is already in the table.
            Nodes.Insert(s.Key, set | kScatteredBit);
        } else {
            const std::uint32_t set = ClassSets.Id(s.Types);
            classes = ClassSets[set];
            if (classes.empty()) classes.push_back(kUntypedId);
            for (std::uint32_t c : classes)
                ++ClassSubjects[c];
            ++*SubjectCount;
            // A failed Insert means the node table is full: this subject's classes will not
            // resolve later objects, so Overflow is set.
            if (!Nodes.Insert(s.Key, set)) Overflow = true;
        }
        // The stable sort groups the records by predicate and keeps file order within each
        // predicate; the loop below then walks each run of equal predicates, from i up to j.
        std::stable_sort(s.Records.begin(), s.Records.end(),
                         [](const TRecord& a, const TRecord& b) { return a.Predicate < b.Predicate; });
        for (std::uint32_t c : classes) {
            for (std::size_t i = 0; i < s.Records.size();) {
                std::size_t j = i;
                TStats& st = StatsOf(c, s.Records[i].Predicate);
                std::int64_t untagged = 0;
                // Tagged holds the per-language counts of the current run only; it is searched
                // linearly and is merged into LanguageMax once the run ends.
                Tagged.clear();
                for (; j < s.Records.size() && s.Records[j].Predicate == s.Records[i].Predicate; ++j) {
                    const TRecord& r = s.Records[j];
                    if (r.Kind == TTermKind::Literal) {
                        ++st.Literal;
                        ++st.Datatypes[r.Datatype];
                        if (r.Datatype == LangString) {
                            ++st.Languages[r.Language];
                            auto it = std::find_if(Tagged.begin(), Tagged.end(),
                                                   [&](const auto& t) { return t.first == r.Language; });
                            if (it == Tagged.end())
                                Tagged.emplace_back(r.Language, 1);
                            else
                                ++it->second;
                        } else {
                            ++untagged;
                            st.Kind = JoinKinds(st.Kind, r.Value);
                        }
                        st.Longest = std::max(st.Longest, r.Length);
                        continue;
                    }
                    // IRI and blank-node objects count as untagged values and make the kind Text,
                    // whatever the literals gave.
                    ++untagged;
                    st.Kind = TValueKind::Text;
                    ++(r.Kind == TTermKind::Iri ? st.Iri : st.Blank);
                    // If the object has already been closed as a subject, its classes are known
                    // now. Otherwise it is deferred while Pending is under its bound; past the
                    // bound it is counted as unknown and Overflow is set.
                    if (const std::uint32_t* v = Nodes.Find(r.Object)) {
                        CountTargets(st.Targets, *v);
                    } else if (static_cast<std::int64_t>(Pending.size()) < MaxPending) {
                        Pending.push_back({r.Object, c, r.Predicate});
                    } else {
                        ++st.Targets[kUnknownId];
                        Overflow = true;
                    }
                }
                ++st.Subjects;
                // Max is the run length; for example, a subject with three values for one
                // predicate gives 3.
                st.Max = std::max<std::int64_t>(st.Max, static_cast<std::int64_t>(j - i));
                st.MaxUntagged = std::max(st.MaxUntagged, untagged);
                for (const auto& [language, n] : Tagged) {
                    std::int64_t& most = st.LanguageMax[language];
                    most = std::max(most, n);
                }
                i = j;
            }
        }
        s.Types.clear();
        s.Records.clear();
    }
};

// The pointer lets Close raise the public SubjectCount without reaching back through the outer
// object.
TSourceProfile::TSourceProfile(std::int64_t maxTrackedNodes) : Impl_(new TImpl(maxTrackedNodes)) {
    Impl_->SubjectCount = &SubjectCount;
}

TSourceProfile::~TSourceProfile() = default;

bool TSourceProfile::Overflowed() const {
    return Impl_->Overflow;
}

void TSourceProfile::Statement(const TRdfStatement& st) {
    TImpl& m = *Impl_;
    ++StatementCount;
    const std::uint64_t key = NodeKey(st.Subject);
    TOpenSubject* s = nullptr;
    // A linear scan is enough here, because at most OpenSubjects slots exist.
    for (TOpenSubject& o : m.Open)
        if (o.Key == key) {
            s = &o;
            break;
        }
    if (!s) {
        if (static_cast<int>(m.Open.size()) < OpenSubjects) {
            s = &m.Open.emplace_back();
        } else {
            // All slots are taken: the least recently used subject is closed and its slot reused.
            // Close empties Types and Records, and the fields below are set anew.
            s = &*std::min_element(
                m.Open.begin(), m.Open.end(),
                [](const TOpenSubject& a, const TOpenSubject& b) { return a.LastUse < b.LastUse; });
            m.Close(*s);
        }
        s->Key = key;
        // A subject the node table already knows is one whose statements came back after it was
        // closed; its prior value lets Close merge its classes instead of counting it again.
        const std::uint32_t* known = m.Nodes.Find(key);
        s->Reopened = known != nullptr;
        s->PriorValue = known ? *known : 0;
    }
    s->LastUse = ++m.Clock;

    TRecord r;
    r.Predicate = m.Predicates.Id(st.Predicate.Value);
    r.Kind = st.Object.Kind;
    if (r.Kind == TTermKind::Literal) {
        if (!st.Object.Language.empty()) {
            // Language tags are lower-cased for ASCII letters only, so "EN" and "en" share one id.
            m.Lower.assign(st.Object.Language);
            for (char& c : m.Lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            r.Datatype = m.LangString;
            r.Language = m.Literals.Id(m.Lower);
        } else {
            // A literal without a datatype or tag counts as xsd:string. The family of each
            // datatype is looked up once and then cached by id.
            r.Datatype = st.Object.Datatype.empty() ? m.XsdString : m.Literals.Id(st.Object.Datatype);
            if (r.Datatype >= m.Families.size()) m.Families.resize(r.Datatype + 1, kNoFamily);
            if (m.Families[r.Datatype] == kNoFamily)
                m.Families[r.Datatype] = static_cast<std::uint8_t>(XsdFamilyOf(st.Object.Datatype));
            r.Value = LiteralKind(static_cast<TXsdFamily>(m.Families[r.Datatype]), st.Object.Value);
        }
        r.Length = CodePoints(st.Object.Value);
    } else {
        r.Object = NodeKey(st.Object);
        // Only IRI objects of rdf:type become classes. Every statement, rdf:type included, is
        // still kept as a record, so rdf:type also gets predicate statistics.
        if (r.Kind == TTermKind::Iri && st.Predicate.Value == kRdfType)
            s->Types.push_back(m.ClassId(st.Object.Value));
    }
    s->Records.push_back(r);
}

void TSourceProfile::Diagnostic(const TRdfDiagnostic& d) {
    ++DiagnosticCount;
    if (OnDiagnostic) OnDiagnostic(d);
}

void TSourceProfile::Finish() {
    TImpl& m = *Impl_;
    // Finish runs only once; a second call keeps the results already built.
    if (m.Finished) return;
    m.Finished = true;
    // The remaining subjects are closed oldest first, the order in which eviction would have
    // closed them.
    std::sort(m.Open.begin(), m.Open.end(),
              [](const TOpenSubject& a, const TOpenSubject& b) { return a.LastUse < b.LastUse; });
    for (TOpenSubject& s : m.Open)
        m.Close(s);
    m.Open.clear();
    // A pending object found in the node table is credited to its classes. One still missing
    // counts as external, unless Overflow happened: the node may then have been dropped for lack
    // of room, so it counts as unknown.
    for (const TPending& p : m.Pending) {
        TStats& st = m.StatsOf(p.Class, p.Predicate);
        if (const std::uint32_t* v = m.Nodes.Find(p.Object))
            m.CountTargets(st.Targets, *v);
        else
            ++st.Targets[m.Overflow ? kUnknownId : kExternalId];
    }
    // Assigning an empty vector releases the memory the pending list held, not just its elements.
    m.Pending = {};

    std::vector<TClassProfile>& out = m.Result;
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::uint32_t c = 0; c < m.ClassNames.size(); ++c) {
        // Classes with no subjects are left out; for example, untyped is dropped when every
        // subject has a type.
        if (m.ClassSubjects[c] == 0) continue;
        index[c] = out.size();
        out.push_back({m.ClassNames[c], m.ClassSubjects[c], m.ClassScattered[c], {}});
    }
    for (auto& [key, st] : m.Stats) {
        auto it = index.find(static_cast<std::uint32_t>(key >> 32));
        // Statistics of a class that was left out above are dropped as well.
        if (it == index.end()) continue;
        TClassProfile& cls = out[it->second];
        TPredicateProfile p;
        p.Predicate = m.Predicates[static_cast<std::uint32_t>(key)];
        // The value is clamped to the class's subject count, because a scattered subject adds a
        // further run each time it comes back.
        p.Subjects = std::min(st.Subjects, cls.Subjects);
        p.MaxPerSubject = st.Max;
        p.IriObjects = st.Iri;
        p.BlankObjects = st.Blank;
        p.LiteralObjects = st.Literal;
        p.Datatypes = Sorted(st.Datatypes, &m.Literals, nullptr);
        p.Languages = Sorted(st.Languages, &m.Literals, nullptr);
        p.LongestLiteral = st.Longest;
        p.ObjectClasses = Sorted(st.Targets, nullptr, &m.ClassNames);
        p.UntaggedKind = st.Kind;
        p.MaxUntaggedPerSubject = st.MaxUntagged;
        for (const auto& [language, n] : st.LanguageMax)
            p.MaxPerLanguage.emplace_back(m.Literals[language], n);
        // Sorting the (language, count) pairs puts them in order by language name.
        std::sort(p.MaxPerLanguage.begin(), p.MaxPerLanguage.end());
        cls.Predicates.push_back(std::move(p));
    }
    m.Stats.clear();
    for (TClassProfile& c : out)
        std::sort(c.Predicates.begin(), c.Predicates.end(), [](const auto& a, const auto& b) {
            return a.Subjects != b.Subjects ? a.Subjects > b.Subjects : a.Predicate < b.Predicate;
        });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.Subjects != b.Subjects ? a.Subjects > b.Subjects : a.Class < b.Class;
    });
}

const std::vector<TClassProfile>& TSourceProfile::Classes() const {
    return Impl_->Result;
}

const char* TSourceProfile::TsvHeader() {
    return "class\tpredicate\tsubjects\tshare\tmax_per_subject\tiri_objects\tblank_objects\tliteral_objects\t"
           "datatypes\tlanguages\tlongest_literal\tobject_classes\tscattered_subjects\n";
}

// Each class first gets a summary row with an empty predicate, its subject count and, in the last
// of the 13 columns, its scattered count. Each predicate row then fills the first twelve columns
// and leaves the scattered column empty.
std::string TSourceProfile::ToTsv() const {
    std::string out = TsvHeader();
    for (const TClassProfile& c : Classes()) {
        AppendCopyText(out, c.Class);
        out += "\t\t" + std::to_string(c.Subjects) + "\t\t\t\t\t\t\t\t\t\t" +
               std::to_string(c.ScatteredSubjects) + "\n";
        for (const TPredicateProfile& p : c.Predicates) {
            char share[32];
            // The share is the predicate's subjects over the class's subjects, with four decimals;
            // for example, 3 of 4 gives 0.7500. The class count is above zero, because Finish
            // keeps only classes with subjects.
            std::snprintf(share, sizeof share, "%.4f",
                          static_cast<double>(p.Subjects) / static_cast<double>(c.Subjects));
            AppendCopyText(out, c.Class);
            out.push_back('\t');
            AppendCopyText(out, p.Predicate);
            out += '\t' + std::to_string(p.Subjects) + '\t' + share + '\t' + std::to_string(p.MaxPerSubject) +
                   '\t' + std::to_string(p.IriObjects) + '\t' + std::to_string(p.BlankObjects) + '\t' +
                   std::to_string(p.LiteralObjects) + '\t';
            AppendList(out, p.Datatypes);
            out.push_back('\t');
            AppendList(out, p.Languages);
            // longest_literal is left empty when the predicate has no literal objects, so it
            // cannot be read as a length of 0.
            out += '\t' + (p.LiteralObjects ? std::to_string(p.LongestLiteral) : std::string()) + '\t';
            AppendList(out, p.ObjectClasses);
            out += "\t\n";
        }
    }
    return out;
}

void TSourceProfile::ReadFile(const std::string& path) {
    ReadRdfFile(path, *this);
    Finish();
}

// Chooses a reader from the file's extension and pushes every statement into sink; a format it
// does not know throws.
void ReadRdfFile(const std::string& path, TRdfSink& sink) {
    const std::string format = FormatFromExtension(path);
    if (format == "ntriples" || format == "nquads") {
        TBlockTextReader reader(path);
        const std::string fromBom = EncodingNameFromBom(reader.ByteOrderMark);
        // The encoding from a byte-order mark is kept only when it is EncUnicode or
        // EncUnicodeBigEndian; in every other case the file is read as UTF-8.
        reader.SetEncodingName(fromBom == EncUnicode || fromBom == EncUnicodeBigEndian ? fromBom : EncUtf8);
        TNTriplesReader parser(sink, format == "nquads", path);
        parser.ParseAll(reader);
    } else if (format == "turtle" || format == "n3") {
        TTurtleReader::FromFile(path, DocumentIri(path))->ReadStatements(sink);
    } else if (format == "xml") {
        auto reader = TRdfXmlReader::FromFile(path, DocumentIri(path));
        reader->ReadDescriptions(sink);
        // The XML reader reports a fatal error after reading instead of throwing, so the error is
        // turned into an exception here.
        if (!reader->Fatal().empty()) throw Exception(reader->Fatal());
    } else if (format == "jsonld") {
        TJsonLdProcessor processor(TJsonLdOptions{});
        std::string name = path;
        // Compression suffixes are stripped only from the name that is tested for the inner
        // extension; the full path is still what gets read.
        for (std::string_view ext : {".gz", ".bz2", ".xz", ".zst"})
            if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                name.resize(name.size() - ext.size());
        // The name's letters are lower-cased before comparing, so ".JSONL" matches too; the
        // extensions given must be in lower case.
        auto endsWith = [&](std::string_view ext) {
            return name.size() > ext.size() &&
                   std::equal(ext.rbegin(), ext.rend(), name.rbegin(),
                              [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
        };
        if (endsWith(".ndjson") || endsWith(".jsonl")) {
            // one document a line: blank-node labels stay apart across lines
            TBlockTextReader reader(path);
            reader.SetEncodingName(EncUtf8);
            std::string_view line;
            while (reader.NextLine(line))
                if (!TrimView(line).empty()) processor.ToRdf(line, path, sink);
        } else {
            processor.ToRdfFile(path, sink);
        }
    } else {
        throw Exception("Not supported RDF format");
    }
}

} // namespace quandrel
