#include "rdf/loaders/TurtleLoader.h"

#include "rdf/loaders/RdfProjection.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/TxtFileLineCounter.h"

#include <cmath>

namespace quandrel {

namespace {
constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
}

void TTurtleProjection::Prefix(std::string_view name, std::string_view iri) {
    // the default prefix ":" too, under the empty name: a session may name a class as :Thing
    Loader.Prefixes->Set(name, iri);
}

void TTurtleProjection::EndBatch() {
    Owners.clear();
}

const std::string& TTurtleProjection::LocalOf(std::string_view written) {
    // A file uses a handful of predicates over and over: each one's local name is worked out once
    // and kept in a small direct-mapped cache (a predicate that meets another in its slot is
    // worked out again, nothing more).
    const std::size_t key = (written.size() * 31 +
                             (written.empty() ? 0
                                              : static_cast<unsigned char>(written[written.size() / 2]) * 7 +
                                                    static_cast<unsigned char>(written.back()))) %
                            kLocalCacheSize;
    TLocalSlot& slot = Locals[key];
    if (slot.Used && slot.Written.size() == written.size()) {
        // short names: compared inline rather than through a memcmp call
        std::size_t i = 0;
        while (i < written.size() && written[i] == slot.Written[i])
            ++i;
        if (i == written.size()) return slot.Local;
    }
    slot.Used = true;
    slot.Written.assign(written);
    if (written == "a")
        slot.Local = "a";
    else
        LocalNameTo(written, slot.Local);
    return slot.Local;
}

void TTurtleProjection::Statement(const TRdfStatement& st) {
    ++Loader.StatementCount;
    const TRdfTerm& s = st.Subject;
    const TRdfTerm& p = st.Predicate;
    const TRdfTerm& o = st.Object;
    const TOwner* owner = nullptr;
    if (s.Kind == TTermKind::BlankNode && !Owners.empty()) {
        auto it = Owners.find(s.Value);
        if (it != Owners.end()) owner = &it->second;
    }
    // predicate: local name of what was written ("a" stays a, foaf:name gives foaf_name)
    const std::string_view written = p.Written == "a"    ? std::string_view("a")
                                     : p.Written.empty() ? std::string_view(p.Value)
                                                         : std::string_view(p.Written);
    const std::string& local = LocalOf(written);
    // Views into the owner, the local-name cache or the statement itself; Predicate holds a name
    // that had to be composed. (Owners' nodes stay put while entries are added.)
    std::string_view subject, predicate;
    if (owner && owner->IsList) {
        if (p.Value.size() == kRdfNs.size() + 4 && p.Value.substr(kRdfNs.size()) == "rest" &&
            p.Value.substr(0, kRdfNs.size()) == kRdfNs) {
            if (o.Kind == TTermKind::BlankNode) {
                TOwner next = *owner;
                Owners[std::string(o.Value)] = std::move(next);
            }
            return;
        }
        // rdf:first: the item is a value of the list's predicate
        subject = owner->Subject;
        predicate = owner->Prefix;
    } else if (owner) {
        subject = owner->Subject;
        Predicate.assign(owner->Prefix);
        Predicate += '_';
        Predicate += local;
        predicate = Predicate;
    } else {
        subject = TSpoProjection::TermText(s, Scratch);
        predicate = local;
    }
    // An rdf:type however written ("a", rdf:type, the full IRI), of the statement's own subject:
    // the types of a nested node are its own, not those of the row it is folded into.
    const bool isClass = owner == nullptr && p.Value == TSpoProjection::RdfType;
    std::string_view object, datatype;
    bool literal = false;
    switch (o.Kind) {
    case TTermKind::Literal:
        literal = true;
        object = o.Value;
        if (!o.Language.empty()) {
            if (predicate.data() != Predicate.data()) Predicate.assign(predicate);
            Predicate += '_';
            Predicate += o.Language;
            predicate = Predicate;
            datatype = o.Language;
        } else {
            // the full datatype IRI, bare numbers and booleans included, as N-Triples rows have it
            datatype = o.Datatype;
        }
        break;
    case TTermKind::Iri:
        if (o.Written == "()") {
            return; // an empty collection adds no value
        }
        object = o.Value; // the full IRI, whatever prefix (or none) the file wrote it with
        break;
    case TTermKind::BlankNode:
        if (o.Written == "[") {
            // a nested property list: its pairs become predicates composed with this one
            Owners[std::string(o.Value)] = TOwner{std::string(subject), std::string(predicate), false};
            return;
        }
        if (o.Written == "(") {
            Owners[std::string(o.Value)] = TOwner{std::string(subject), std::string(predicate), true};
            return;
        }
        Object = "_:";
        Object.append(o.Value);
        object = Object;
        break;
    default:
        return;
    }
    std::uint32_t flags = 0;
    if (isClass && !literal) {
        if (!Loader.Classes->Contains(object)) Loader.Classes->Add(object);
        flags |= TTripleTable::rowType;
    }
    Loader.AddTriple(subject, predicate, object, {}, datatype, literal, flags);
    ++TriplesAdded;
}

TTurtleLoader::TTurtleLoader(const std::string& fileName) : TRdfLoader(fileName), Projection(*this) {
    // Relative IRIs resolve against the document's own address until it declares a base.
    Reader = TTurtleReader::FromFile(fileName, DocumentIri(fileName));
}

void TTurtleLoader::Load(bool all) {
    BeginBatch();
    do {
        More = Reader->ReadStatements(Guard, all ? 0 : BatchSizeOr(BatchSize));
        Projection.EndBatch();
    } while (ReadOn(More));
    EndBatch(More);
    if (!More) FinishDiagnostics();
}

void TTurtleLoader::LoadFirst() {
    Projection.TriplesAdded = 0;
    Load(LoadAll);
    LinesRead = std::max<std::int64_t>(0, Reader->Line() - 1); // the reader stands on the next line
    TriplesAdded = Projection.TriplesAdded;
    if (!More) {
        RowEstimate = TriplesAdded;
    } else if (LinesRead > 0) {
        const double lines = static_cast<double>(TFileLineCountCache::GetExtent(FileName).Lines);
        RowEstimate = static_cast<std::int64_t>(std::nearbyint(lines / LinesRead * TriplesAdded));
    } else {
        RowEstimate = 0;
    }
}

bool TTurtleLoader::HasMore() {
    return More;
}

void TTurtleLoader::LoadNextBatch() {
    Load(false);
}

void TTurtleLoader::Restart() {
    QuietUntilLine = std::max(QuietUntilLine, Reader->Line());
    Reader->Rewind();
    More = true;
    ForgetHeld();
    LoadNextBatch();
}

} // namespace quandrel
