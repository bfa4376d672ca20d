/*
 * Turns parsed statements into triple-table rows through the loader's AddTriple. The shared base
 * renders terms as column text and records rdf:type objects as classes. The N-Triples projection
 * shortens predicates, appends language tags and folds a blank node's statements under the
 * statement that introduced it. The N-Quads projection keeps full IRIs and graph labels. Folding
 * depends on statement order: the introducing statement must come before the node's own
 * statements.
 */
#include "rdf/loaders/RdfProjection.h"

#include "rdf/syntax/RdfUtil.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace quandrel {

// For a blank node, the returned view points into scratch and lasts until scratch is reused;
// otherwise it views the term's own Value.
std::string_view TSpoProjection::TermText(const TRdfTerm& t, std::string& scratch) {
    if (t.Kind == TTermKind::BlankNode) {
        scratch.assign("_:");
        scratch.append(t.Value);
        return scratch;
    }
    return t.Value;
}

bool TSpoProjection::NoteClass(const TRdfTerm& object, std::string_view objectText) {
    // A literal with a language tag or datatype is refused. A plain literal or an IRI joins the
    // classes only once, because Contains is checked first.
    if (object.Kind == TTermKind::Literal && (!object.Language.empty() || !object.Datatype.empty()))
        return false;
    if (!Loader.Classes->Contains(objectText)) Loader.Classes->Add(objectText);
    return true;
}

std::string_view TNtProjection::TTextArena::Add(std::string_view text) {
    // When the text does not fit in the rest of the current block, a new block of at least 1 MiB
    // is started. Older blocks stay, so views handed out earlier remain valid. For example, with 6
    // bytes left, a 10-byte text opens a new block.
    if (text.size() > Size - Used) {
        Size = std::max<std::size_t>(text.size(), 1 << 20);
        Blocks.push_back(std::make_unique<char[]>(Size));
        Used = 0;
    }
    char* at = Blocks.back().get() + Used;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    Used += text.size();
    return {at, text.size()};
}

const std::string& TNtProjection::PredicateLocalName(std::string_view iri) {
    // The slot comes from the length and the last two bytes: a 40-byte IRI ending in "me" gives
    // 40*31 + 'e'*7 + 'm' = 2056, which is slot 8 of 64.
    std::size_t key = iri.size() * 31;
    if (!iri.empty()) key += static_cast<unsigned char>(iri.back()) * 7;
    if (iri.size() >= 2) key += static_cast<unsigned char>(iri[iri.size() - 2]);
    TLocalSlot& slot = LocalNames[key % std::size(LocalNames)];
    // IRIs that share a slot evict each other and the name is recomputed. The whole IRI is
    // compared, so a collision only costs time.
    if (slot.Iri.empty() || slot.Iri != iri) {
        slot.Iri.assign(iri);
        LocalNameTo(iri, slot.Local);
    }
    return slot.Local;
}

void TNtProjection::Statement(const TRdfStatement& st) {
    std::string_view subject = TermText(st.Subject, SubjectText);
    // The slot can be overwritten by the next lookup, and Predicate is extended below, so the name
    // is copied.
    Predicate.assign(PredicateLocalName(st.Predicate.Value));
    const bool subjectIsBlank = st.Subject.Kind == TTermKind::BlankNode;
    bool folded = false;
    if (subjectIsBlank) {
        auto it = Blanks.find(subject);
        if (it == Blanks.end()) {
            // A node first seen as a subject is stored with Created false, so a later statement
            // pointing at it keeps its own row.
            Blanks.emplace(Texts.Add(subject), TBlank{});
        } else if (it->second.Created) {
            // a statement of a folded node: a value of the subject that points at it, named by
            // the pointing predicate and its own
            const TBlank& b = it->second;
            // If "s address _:b" introduced the node, then "_:b street X" becomes the row s,
            // address_street, X.
            SubjectText.assign(b.Subject, b.SubjectLen);
            subject = SubjectText;
            Predicate.insert(0, 1, '_');
            Predicate.insert(0, PropertyNames[b.Property]);
            folded = true;
        }
    }
    const TRdfTerm& o = st.Object;
    std::string_view object = TermText(o, ObjectText);
    std::string_view datatype;
    std::uint32_t flags = 0;
    // The types of a folded node are its own, not those of the subject it is folded into.
    if (!folded && st.Predicate.Value == RdfType && NoteClass(o, object)) flags |= TTripleTable::rowType;
    // A tagged literal moves its tag onto the predicate, so label with "en" becomes label_en, and
    // the tag also fills the datatype column.
    if (o.Kind == TTermKind::Literal && !o.Language.empty()) {
        datatype = o.Language;
        Predicate.push_back('_');
        Predicate.append(o.Language);
    } else if (o.Kind == TTermKind::Literal && !o.Datatype.empty()) {
        datatype = o.Datatype;
    }
    // A folded statement's subject is no longer blank, so a node it points at can fold again,
    // composing names such as address_geo.
    const bool subjectStillBlank = subject.size() >= 2 && subject.substr(0, 2) == "_:";
    if (o.Kind == TTermKind::BlankNode && !subjectStillBlank) {
        // The pointing statement is replaced by the blank node's own statements, unless those
        // came first (or another statement already claimed the node): then it is kept as it is.
        if (Blanks.find(object) == Blanks.end()) {
            auto p = PropertyIds.find(Predicate);
            if (p == PropertyIds.end()) {
                p = PropertyIds.emplace(Predicate, static_cast<std::uint32_t>(PropertyNames.size())).first;
                PropertyNames.push_back(Predicate);
            }
            TBlank b;
            b.Subject = Texts.Add(subject).data();
            b.SubjectLen = static_cast<std::uint32_t>(subject.size());
            b.Property = p->second;
            b.Created = true;
            Blanks.emplace(Texts.Add(object), b);
            // The introducing statement adds no row of its own.
            return;
        }
    }
    Loader.AddTriple(subject, Predicate, object, {}, datatype, o.Kind == TTermKind::Literal, flags);
}

void TNqProjection::Statement(const TRdfStatement& st) {
    std::string_view subject = TermText(st.Subject, SubjectText);
    std::string_view predicate = st.Predicate.Value;
    const TRdfTerm& o = st.Object;
    std::string_view object = TermText(o, ObjectText);
    // With no graph, the view is empty and the row gets no graph label.
    std::string_view graph = st.Graph.IsNone() ? std::string_view() : TermText(st.Graph, GraphText);
    std::string_view datatype;
    std::uint32_t flags = 0;
    if (predicate == RdfType && NoteClass(o, object)) flags |= TTripleTable::rowType;
    if (o.Kind == TTermKind::Literal && !o.Language.empty()) {
        // the predicate keeps its IRI: the relational column adds the tag to its name
        datatype = o.Language;
        flags |= TTripleTable::rowLanguage;
    } else if (o.Kind == TTermKind::Literal && !o.Datatype.empty()) {
        datatype = o.Datatype;
    }
    Loader.AddTriple(subject, predicate, object, graph, datatype, o.Kind == TTermKind::Literal, flags);
}

} // namespace quandrel
