/*
 * Generates a synthetic online-shop RDF dataset of a requested size and writes it in one of six
 * syntaxes, compressed according to the output file name. TShop draws subjects from a seeded
 * TRandom in a fixed class rotation. Each subject is built as an in-memory TSubject whose
 * properties may carry one level of blank-node statements. GenerateRdf passes each subject to a
 * TWriter subclass, which appends text to a buffer that goes to the TCompressedWriter once it
 * passes 1 MiB. The calls must come in this order: Begin, Subject once per subject, End, a forced
 * Flush, then Finish.
 */
#include "GenRdf.h"

#include "Compress.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quandrel::testdata {

namespace {

// ---- vocabulary ---------------------------------------------------------------------------------

constexpr std::string_view EX = "http://example.org/shop/";
constexpr std::string_view RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view RDFS = "http://www.w3.org/2000/01/rdf-schema#";
constexpr std::string_view XSD = "http://www.w3.org/2001/XMLSchema#";
constexpr std::string_view FOAF = "http://xmlns.com/foaf/0.1/";
constexpr std::string_view DCT = "http://purl.org/dc/terms/";

struct TPrefix {
    std::string_view Name, Iri;
};
// The order is the order of the declarations written.
constexpr std::array<TPrefix, 6> Prefixes{
    {{"rdf", RDF}, {"rdfs", RDFS}, {"xsd", XSD}, {"foaf", FOAF}, {"dct", DCT}, {"ex", EX}}};

// These lists are used through TRandom::Pick, so none may be empty. The German and French lists
// feed the language-tagged labels and titles.
const std::vector<std::string_view> Adjectives = {"sturdy",  "foldable",   "cordless", "vintage",
                                                  "compact", "waterproof", "quiet",    "solar",
                                                  "ceramic", "modular",    "heated",   "slim"};
const std::vector<std::string_view> Nouns = {"toaster", "tent",      "headphones", "bicycle",
                                             "teapot",  "lantern",   "scanner",    "sofa",
                                             "charger", "telescope", "umbrella",   "printer"};
const std::vector<std::string_view> AdjectivesDe = {"leichter", "faltbarer",     "kabelloser", "stiller",
                                                    "größerer", "wasserdichter", "günstiger"};
const std::vector<std::string_view> NounsDe = {"Toaster",   "Zelt",    "Kopfhörer", "Fahrradschloss",
                                               "Teekessel", "Drucker", "Schirm"};
const std::vector<std::string_view> NounsFr = {"grille-pain", "tente",    "casque",   "vélo",
                                               "théière",     "lanterne", "parapluie"};
// Text that trips up writers and readers: quotes, backslashes, tabs, markup characters,
// accents, other scripts and characters beyond the basic plane.
const std::vector<std::string_view> Awkward = {
    "said \"wow\" twice", "C:\\files\\guide.txt", "col1\tcol2",    "Größe über alles", "日本語の説明",
    "party 🎉🚀",           "a < b & c > d",        "l'été à Nîmes", "50% off, really",  "Ελληνικά γράμματα",
    "русский текст",      "half\\ slash"};
const std::vector<std::string_view> Given = {"Mia",   "Noah",  "Élodie", "Björn", "Yuki", "Chiara",
                                             "Mateo", "Aoife", "Ngozi",  "Paweł", "Ines", "Tomás"};
const std::vector<std::string_view> Family = {"Schneider",  "O'Neill", "Fernández", "Tanaka",     "Brown",
                                              "de la Cruz", "Nowak",   "李",        "Haraldsson", "Yılmaz"};
const std::vector<std::string_view> Streets = {"Elm Road",          "Chemin des Vignes", "Lindenallee 4a",
                                               "Gran Vía, 2º izq.", "High St.",          "Strada \"Nuova\""};
const std::vector<std::string_view> Cities = {"Hamburg",    "Lyon", "Portland, OR", "Kyōto",
                                              "Düsseldorf", "Oslo", "Wrocław",      "Montréal"};
const std::vector<std::string_view> Countries = {"DE", "FR", "US", "JP", "NO", "PL", "CA", "ES"};
const std::vector<std::string_view> Currencies = {"EUR", "USD", "JPY", "PLN"};

// ---- random numbers: a 64-bit LCG with an output mix, the same stream on every platform ----------

class TRandom {
public:
    // The seed is scrambled into the starting state. All arithmetic is on std::uint64_t, which
    // wraps modulo 2^64 by the language rules, so a seed's number stream does not depend on the
    // platform.
    explicit TRandom(std::uint64_t seed) : State(seed * 0x9FB21C651E98DF25ULL + 0x1234567ULL) {}
    std::uint64_t Next() {
        // One step of a linear congruential generator. The xorshift-multiply-xorshift that follows
        // spreads the high state bits into the low bits, which Below's modulo reads; a raw LCG's
        // low bits repeat with short periods.
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        std::uint64_t x = State;
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDULL;
        x ^= x >> 29;
        return x;
    }
    std::int64_t Below(std::int64_t n) {
        // Gives 0 to n-1, and n must be greater than zero; for example, Below(28) yields 0 through
        // 27.
        return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n));
    }
    // Below(100) is 0 to 99, so Chance(15) holds for 15 of the 100 values; Chance(0) is never true
    // and Chance(100) always is.
    bool Chance(int percent) { return Below(100) < percent; }
    std::string_view Pick(const std::vector<std::string_view>& v) {
        return v[static_cast<std::size_t>(Below(v.size()))];
    }

private:
    std::uint64_t State;
};

// ---- the graph of one subject -------------------------------------------------------------------

enum class TKind { Iri, Literal, Blank };

struct TProp;
// Kind decides which fields count. Iri uses Text. Literal uses Text plus at most one of Language
// and Datatype, and writers check Language first. Blank uses Text as the label and Props as its
// statements.
struct TObj {
    TKind Kind = TKind::Literal;
    std::string Text;         // IRI, literal text or blank-node label
    std::string Language;     // literals
    std::string Datatype;     // full IRI; empty for plain and language-tagged literals
    std::vector<TProp> Props; // a blank node's own statements
};
struct TProp {
    std::string Predicate;
    TObj Object;
};
// Number counts from 1 separately for each class, so product/3 and person/3 can both exist. The
// RDF/XML writer branches on Number's parity and on Number % 3.
struct TSubject {
    std::string Class;
    std::int64_t Number = 0;
    std::string Iri;
    std::vector<TProp> Props; // same predicates adjacent; rdf:type first
};

std::string Cat(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

TObj Iri(std::string iri) {
    TObj o;
    o.Kind = TKind::Iri;
    o.Text = std::move(iri);
    return o;
}
TObj Lit(std::string text, std::string lang = {}) {
    TObj o;
    o.Text = std::move(text);
    o.Language = std::move(lang);
    return o;
}
// Datatype stores the full XSD IRI; for example, Typed("7", "integer") gets the XMLSchema#integer
// IRI, which the writers compare against Cat(XSD, ...).
TObj Typed(std::string text, std::string_view xsdName) {
    TObj o;
    o.Text = std::move(text);
    o.Datatype = Cat(XSD, xsdName);
    return o;
}

// Only an ASCII a–z first byte changes. A capital letter or a multibyte UTF-8 first character is
// left as it is, so "said \"wow\" twice" becomes "Said \"wow\" twice" but "日本語の説明" is unchanged.
std::string Capitalised(std::string_view s) {
    std::string r(s);
    if (!r.empty() && r[0] >= 'a' && r[0] <= 'z') r[0] = static_cast<char>(r[0] - 'a' + 'A');
    return r;
}

// Words at even positions are adjectives and words at odd positions are nouns, and each word has a
// 15% chance of being an Awkward string instead; with 3 words this can give "Quiet tent sturdy.".
std::string Sentence(TRandom& r, int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i) s += ' ';
        s += r.Chance(15) ? r.Pick(Awkward) : (i % 2 ? r.Pick(Nouns) : r.Pick(Adjectives));
    }
    return Capitalised(s) + ".";
}

// Several sentences, now and then on several lines.
std::string Paragraph(TRandom& r, int words) {
    // One paragraph in four gets 2 or 3 lines, since Below(2) is 0 or 1. The lines are joined by
    // '\n', which sends the Turtle writer into triple-quoted strings and the other writers into \n
    // escapes.
    const int lines = r.Chance(25) ? 2 + static_cast<int>(r.Below(2)) : 1;
    std::string s;
    for (int i = 0; i < lines; ++i) {
        if (i) s += '\n';
        s += Sentence(r, words);
    }
    return s;
}

std::string Two(std::int64_t v) {
    char b[8];
    // Pads with zeros to at least two digits, so 7 becomes "07"; callers pass only 0 to 99, which
    // fits the buffer.
    std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
    return b;
}
std::string Date(TRandom& r) {
    // The year is the base year plus 0 to 27, the month is 1 to 12, and the day stops at 28, so
    // every combination is a valid calendar date.
    return std::to_string(1998 + r.Below(28)) + "-" + Two(1 + r.Below(12)) + "-" + Two(1 + r.Below(28));
}
std::string DateTime(TRandom& r) {
    // "Z" is listed twice, so UTC comes up in 2 of 5 picks and each offset in 1 of 5.
    static const std::vector<std::string_view> zones = {"Z", "+02:00", "-07:00", "Z", "+09:00"};
    return Date(r) + "T" + Two(r.Below(24)) + ":" + Two(r.Below(60)) + ":" + Two(r.Below(60)) +
           std::string(r.Pick(zones));
}
std::string Decimal(TRandom& r, std::int64_t maxCents) {
    // c runs from 1 to maxCents and splits into units and two-digit cents. For example, c = 1205
    // gives "12.05"; with maxCents 4000 the largest value is "40.00", and "0.00" never occurs.
    const std::int64_t c = 1 + r.Below(maxCents);
    return std::to_string(c / 100) + "." + Two(c % 100);
}
std::string Bool(TRandom& r) {
    return r.Chance(50) ? "true" : "false";
}

class TShop {
public:
    explicit TShop(std::uint64_t seed) : R(seed) {}

    // Classes in a fixed round: the first product and person come before anything links to them.
    TSubject Next() {
        // Each 8-subject round yields 2 products, 1 person, 3 reviews and 2 offers. Product and
        // Person come first, so Products and People are already nonzero before ProductRef or
        // PersonRef passes them to Below.
        static const std::array<std::string_view, 8> round = {"Product", "Person",  "Review", "Offer",
                                                              "Review",  "Product", "Offer",  "Review"};
        const std::string_view cls = round[static_cast<std::size_t>(Index++ % round.size())];
        TSubject s;
        s.Class = cls;
        if (cls == "Product") s.Number = ++Products;
        if (cls == "Person") s.Number = ++People;
        if (cls == "Review") s.Number = ++Reviews;
        if (cls == "Offer") s.Number = ++Offers;
        std::string lower(cls);
        // Lowercases the ASCII first letter of the class for the IRI path; Index 1 gives Person
        // number 1, with IRI ex: + "person/1".
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        s.Iri = Cat(EX, lower) + "/" + std::to_string(s.Number);
        // rdf:type is added before any class-specific property, so it is always at index 0. The
        // RDF/XML writer depends on this when it skips that index for typed elements.
        Add(s, Cat(RDF, "type"), Iri(Cat(EX, cls)));
        if (cls == "Product") Product(s);
        if (cls == "Person") Person(s);
        if (cls == "Review") Review(s);
        if (cls == "Offer") Offer(s);
        return s;
    }

private:
    // Properties keep the order of the Add calls. Each method makes the calls for one predicate
    // back to back, which keeps equal predicates adjacent.
    static void Add(TSubject& s, std::string p, TObj o) { s.Props.push_back({std::move(p), std::move(o)}); }
    // Chooses uniformly among the products numbered so far, 1 to Products; PersonRef does the same
    // for people.
    std::string ProductRef() { return Cat(EX, "product/") + std::to_string(1 + R.Below(Products)); }
    std::string PersonRef() { return Cat(EX, "person/") + std::to_string(1 + R.Below(People)); }

    void Product(TSubject& s) {
        const std::string n = std::to_string(s.Number);
        Add(s, Cat(RDFS, "label"),
            Lit(Capitalised(R.Pick(Adjectives)) + " " + std::string(R.Pick(Nouns)) + " " + n, "en"));
        if (R.Chance(60))
            Add(s, Cat(RDFS, "label"),
                Lit(Capitalised(R.Pick(AdjectivesDe)) + " " + std::string(R.Pick(NounsDe)) + " " + n, "de"));
        if (R.Chance(25)) Add(s, Cat(RDFS, "label"), Lit(std::string(R.Pick(NounsFr)) + " n° " + n, "fr"));
        Add(s, Cat(DCT, "description"), Lit(Paragraph(R, 7)));
        // One or two categories. The first is 1 to 300 and the second is first + 17, so numbers
        // reach at most 317 and the two never repeat.
        const int categories = 1 + static_cast<int>(R.Below(2));
        std::int64_t first = 1 + R.Below(300);
        for (int i = 0; i < categories; ++i)
            Add(s, Cat(EX, "category"), Iri(Cat(EX, "category/") + std::to_string(first + i * 17)));
        if (R.Chance(70)) Add(s, Cat(EX, "weight"), Typed(Decimal(R, 4000), "decimal"));
        if (R.Chance(70)) Add(s, Cat(EX, "stock"), Typed(std::to_string(R.Below(2500)), "integer"));
        if (R.Chance(50)) Add(s, Cat(EX, "released"), Typed(Date(R), "date"));
        if (R.Chance(40)) Add(s, Cat(DCT, "modified"), Typed(DateTime(R), "dateTime"));
        if (R.Chance(40)) Add(s, Cat(EX, "discontinued"), Typed(Bool(R), "boolean"));
        if (R.Chance(30))
            Add(s, Cat(FOAF, "homepage"), Iri("https://www.example.net/catalogue/item-" + n + ".html"));
        if (R.Chance(30)) Add(s, Cat(RDFS, "comment"), Lit(Sentence(R, 5)));
    }

    void Person(TSubject& s) {
        const std::string n = std::to_string(s.Number);
        Add(s, Cat(FOAF, "name"), Lit(std::string(R.Pick(Given)) + " " + std::string(R.Pick(Family))));
        Add(s, Cat(FOAF, "mbox"), Iri("mailto:customer" + n + "@example.org"));
        TObj address;
        address.Kind = TKind::Blank;
        // The label "address" + n is unique because n is the person's number. Writers emit it as
        // _:address3, or as the rdf:nodeID value.
        address.Text = "address" + n;
        address.Props.push_back(
            {Cat(EX, "street"), Lit(std::to_string(1 + R.Below(150)) + " " + std::string(R.Pick(Streets)))});
        address.Props.push_back({Cat(EX, "city"), Lit(std::string(R.Pick(Cities)))});
        if (R.Chance(60))
            address.Props.push_back({Cat(EX, "postalCode"), Lit(Two(R.Below(100)) + Two(R.Below(100)) +
                                                                std::to_string(R.Below(10)))});
        address.Props.push_back(
            {Cat(EX, "country"), Iri(Cat(EX, "country/") + std::string(R.Pick(Countries)))});
        Add(s, Cat(EX, "address"), std::move(address));
        if (R.Chance(30)) Add(s, Cat(FOAF, "nick"), Lit("user_" + n));
        if (R.Chance(50)) Add(s, Cat(EX, "birthDate"), Typed(Date(R), "date"));
        if (R.Chance(40)) Add(s, Cat(EX, "memberSince"), Typed(DateTime(R), "dateTime"));
        if (R.Chance(40)) Add(s, Cat(EX, "premium"), Typed(Bool(R), "boolean"));
        if (R.Chance(25)) Add(s, Cat(FOAF, "homepage"), Iri("http://home.example.com/~c" + n + "/"));
        if (R.Chance(30)) Add(s, Cat(RDFS, "comment"), Lit(Sentence(R, 6), "en"));
    }

    void Review(TSubject& s) {
        Add(s, Cat(EX, "about"), Iri(ProductRef()));
        Add(s, Cat(EX, "author"), Iri(PersonRef()));
        // pick 0–5 gives an English title (60%), 6–7 a German one (20%) and 8–9 a French one
        // (20%).
        const auto pick = R.Below(10);
        if (pick < 6)
            Add(s, Cat(DCT, "title"), Lit(Sentence(R, 3), "en"));
        else if (pick < 8)
            Add(s, Cat(DCT, "title"),
                Lit(Capitalised(R.Pick(AdjectivesDe)) + " " + std::string(R.Pick(NounsDe)), "de"));
        else
            Add(s, Cat(DCT, "title"), Lit("Mon avis : " + std::string(R.Pick(NounsFr)), "fr"));
        Add(s, Cat(EX, "body"), Lit(Paragraph(R, 9), "en"));
        Add(s, Cat(EX, "stars"), Typed(std::to_string(1 + R.Below(5)), "integer"));
        if (R.Chance(50)) Add(s, Cat(EX, "helpfulVotes"), Typed(std::to_string(R.Below(400)), "integer"));
        if (R.Chance(50)) Add(s, Cat(EX, "published"), Typed(Date(R), "date"));
        if (R.Chance(40)) Add(s, Cat(DCT, "created"), Typed(DateTime(R), "dateTime"));
        if (R.Chance(40)) Add(s, Cat(EX, "verifiedPurchase"), Typed(Bool(R), "boolean"));
    }

    void Offer(TSubject& s) {
        // The seller number is drawn once and used in both the seller IRI and the offer url, so
        // the two always match.
        const std::string seller = std::to_string(1 + R.Below(40));
        Add(s, Cat(EX, "product"), Iri(ProductRef()));
        Add(s, Cat(EX, "seller"), Iri(Cat(EX, "seller/") + seller));
        Add(s, Cat(EX, "price"), Typed(Decimal(R, 250000), "decimal"));
        Add(s, Cat(EX, "currency"), Lit(std::string(R.Pick(Currencies))));
        Add(s, Cat(EX, "validFrom"), Typed(DateTime(R), "dateTime"));
        if (R.Chance(70)) Add(s, Cat(EX, "validThrough"), Typed(DateTime(R), "dateTime"));
        if (R.Chance(50)) Add(s, Cat(EX, "deliveryDays"), Typed(std::to_string(1 + R.Below(30)), "integer"));
        if (R.Chance(40))
            Add(s, Cat(EX, "url"),
                Iri("https://seller" + seller + ".example.com/o/" + std::to_string(s.Number)));
        if (R.Chance(40)) Add(s, Cat(EX, "inStock"), Typed(Bool(R), "boolean"));
        if (R.Chance(30)) Add(s, Cat(RDFS, "comment"), Lit(Sentence(R, 5)));
    }

    TRandom R;
    std::int64_t Index = 0, Products = 0, People = 0, Reviews = 0, Offers = 0;
};

std::int64_t TripleCount(const TSubject& s) {
    // One triple per property plus one for each statement of a blank-node object. Only one level
    // is counted, and TShop never nests deeper; a person with type, name, mbox and a
    // three-statement address counts 7.
    std::int64_t n = 0;
    for (auto& p : s.Props)
        n += 1 + static_cast<std::int64_t>(p.Object.Props.size());
    return n;
}

// ---- escapes ------------------------------------------------------------------------------------

std::string NtString(std::string_view s) {
    // Escapes only backslash, quote, LF, CR and tab. Every other byte, including UTF-8 sequences
    // and other control bytes, is copied as is, so "col1", tab, "col2" is written with a
    // backslash-t in place of the tab.
    std::string r = "\"";
    for (char c : s) {
        switch (c) {
        case '\\':
            r += "\\\\";
            break;
        case '"':
            r += "\\\"";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        default:
            r += c;
        }
    }
    return r + "\"";
}

// &, < and > are always escaped. A double quote is escaped only inside attributes, because
// attribute values here are delimited by double quotes and a bare quote is legal in element text.
std::string XmlText(std::string_view s, bool attribute) {
    std::string r;
    for (char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            if (attribute)
                r += "&quot;";
            else
                r += c;
            break;
        default:
            r += c;
        }
    }
    return r;
}

std::string JsonString(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            r += "\\\"";
        else if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else if (c == '\t')
            r += "\\t";
        else if (c == '\r')
            r += "\\r";
        else if (u < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            r += b;
        } else
            r += c;
    }
    return r + "\"";
}

// prefix:local when the IRI starts with a declared namespace and the rest is a plain name.
std::string QName(std::string_view iri) {
    for (auto& p : Prefixes) {
        // The IRI must be strictly longer than the namespace, so local is never empty and local[0]
        // can be read.
        if (iri.size() <= p.Iri.size() || iri.substr(0, p.Iri.size()) != p.Iri) continue;
        std::string_view local = iri.substr(p.Iri.size());
        // The local part must start with an ASCII letter and hold only letters and digits. The
        // XMLSchema#decimal IRI gives "xsd:decimal", while ex: + "category/17" contains '/', so it
        // yields "" and callers fall back to the full IRI.
        bool plain = (local[0] >= 'A' && local[0] <= 'Z') || (local[0] >= 'a' && local[0] <= 'z');
        for (char c : local)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (plain) return std::string(p.Name) + ":" + std::string(local);
    }
    return {};
}

// ---- writers ------------------------------------------------------------------------------------

class TWriter {
public:
    // Subclasses append to Buf, and Begin and End add any header or footer. Out is a reference, so
    // the TCompressedWriter must outlive the writer.
    explicit TWriter(TCompressedWriter& out) : Out(out) {}
    virtual ~TWriter() = default;
    virtual void Begin() {}
    virtual void Subject(const TSubject& s) = 0;
    virtual void End() {}
    void Flush(bool force = false) {
        // Unless forced, Buf is handed on only once it passes 1 << 20 = 1,048,576 bytes. The text
        // End adds stays in Buf until a forced Flush.
        if (force || Buf.size() > (1 << 20)) {
            Out.Write(Buf);
            Buf.clear();
        }
    }

protected:
    TCompressedWriter& Out;
    std::string Buf;
};

class TNTriplesWriter : public TWriter {
public:
    // With quads, every statement gets a graph named after its subject's class; all of a review's
    // statements, for example, go into ex: + "graph/Review".
    TNTriplesWriter(TCompressedWriter& out, bool quads) : TWriter(out), Quads(quads) {}
    void Subject(const TSubject& s) override {
        const std::string graph = Quads ? " <" + Cat(EX, "graph/") + s.Class + ">" : std::string();
        const std::string subject = "<" + s.Iri + ">";
        for (auto& p : s.Props)
            Line(subject, p, graph);
        // a blank node's statements follow its subject's
        for (auto& p : s.Props)
            for (auto& inner : p.Object.Props)
                Line("_:" + p.Object.Text, inner, graph);
        Flush();
    }

private:
    // Writes one statement per line. A literal gets @lang or ^^<datatype>, and language wins if
    // both are set.
    void Line(const std::string& subject, const TProp& p, const std::string& graph) {
        Buf += subject;
        Buf += " <" + p.Predicate + "> ";
        const TObj& o = p.Object;
        if (o.Kind == TKind::Iri)
            Buf += "<" + o.Text + ">";
        else if (o.Kind == TKind::Blank)
            Buf += "_:" + o.Text;
        else {
            Buf += NtString(o.Text);
            if (!o.Language.empty())
                Buf += "@" + o.Language;
            else if (!o.Datatype.empty())
                Buf += "^^<" + o.Datatype + ">";
        }
        Buf += graph;
        Buf += " .\n";
    }
    bool Quads;
};

class TTurtleWriter : public TWriter {
public:
    using TWriter::TWriter;
    void Begin() override {
        for (auto& p : Prefixes)
            Buf += "@prefix " + std::string(p.Name) + ": <" + std::string(p.Iri) + "> .\n";
    }
    void Subject(const TSubject& s) override {
        Buf += "\n<" + s.Iri + ">";
        Properties(s.Props, "    ");
        Buf += " .\n";
        Flush();
    }

private:
    void Properties(const std::vector<TProp>& props, const std::string& indent) {
        for (std::size_t i = 0; i < props.size(); ++i) {
            // This relies on equal predicates being adjacent. Non-adjacent repeats would simply be
            // written again after " ;", which is still valid Turtle.
            const bool same = i > 0 && props[i].Predicate == props[i - 1].Predicate;
            if (same) {
                Buf += ", ";
            } else {
                // The first predicate stays on the subject's line. Later ones start a new line at
                // indent, which grows by four spaces for each blank-node level.
                Buf += i == 0 ? " " : " ;\n" + indent;
                Buf += props[i].Predicate == Cat(RDF, "type") ? "a" : QName(props[i].Predicate);
                Buf += ' ';
            }
            Object(props[i].Object, indent);
        }
    }
    void Object(const TObj& o, const std::string& indent) {
        if (o.Kind == TKind::Iri) {
            const std::string q = QName(o.Text);
            Buf += q.empty() ? "<" + o.Text + ">" : q;
        } else if (o.Kind == TKind::Blank) {
            Buf += "[";
            // Blank nodes are written inline as [ ... ], so their labels never appear in Turtle
            // output.
            Properties(o.Props, indent + "    ");
            Buf += " ]";
        } else if (o.Datatype == Cat(XSD, "integer") || o.Datatype == Cat(XSD, "boolean")) {
            Buf += o.Text; // written bare
        } else {
            // Multiline text goes into """ ... """ with only backslash and quote escaped. Escaping
            // every quote stops one at the end of the text from merging with the closing
            // delimiter. Newlines and tabs stay raw.
            if (o.Text.find('\n') != std::string::npos) {
                std::string t;
                for (char c : o.Text) {
                    if (c == '\\' || c == '"') t += '\\';
                    t += c;
                }
                Buf += "\"\"\"" + t + "\"\"\"";
            } else {
                Buf += NtString(o.Text);
            }
            if (!o.Language.empty())
                Buf += "@" + o.Language;
            else if (!o.Datatype.empty())
                Buf += "^^" + QName(o.Datatype);
        }
    }
};

class TRdfXmlWriter : public TWriter {
public:
    using TWriter::TWriter;
    void Begin() override {
        Buf += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdf:RDF";
        for (auto& p : Prefixes)
            Buf += "\n    xmlns:" + std::string(p.Name) + "=\"" + std::string(p.Iri) + "\"";
        Buf += ">\n";
    }
    void Subject(const TSubject& s) override {
        // Every other subject as a typed node element, the rest as rdf:Description with rdf:type.
        const bool typed = s.Number % 2 == 1;
        const std::string element = typed ? QName(Cat(EX, s.Class)) : "rdf:Description";
        Buf += "  <" + element + " rdf:about=\"" + XmlText(s.Iri, true) + "\">\n";
        std::vector<const TObj*> apart;
        // Starting at 1 for typed elements skips rdf:type, which is always first, because the
        // element name already states the type.
        for (std::size_t i = typed ? 1 : 0; i < s.Props.size(); ++i)
            Property(s.Props[i], "    ", s.Number, apart);
        Buf += "  </" + element + ">\n";
        // nodeID-form blank nodes are described at top level after the subject element closes. The
        // pointers in apart point into s, which lives for the whole call.
        for (const TObj* b : apart) {
            Buf += "  <rdf:Description rdf:nodeID=\"" + b->Text + "\">\n";
            std::vector<const TObj*> none;
            for (auto& p : b->Props)
                Property(p, "    ", s.Number, none);
            Buf += "  </rdf:Description>\n";
        }
        Flush();
    }
    void End() override { Buf += "</rdf:RDF>\n"; }

private:
    // Blank nodes in three forms by the subject's number: rdf:parseType="Resource", a nested
    // rdf:Description, or rdf:nodeID with the node's description after its subject's.
    void Property(const TProp& p, const std::string& indent, std::int64_t number,
                  std::vector<const TObj*>& apart) {
        const std::string tag = QName(p.Predicate);
        const TObj& o = p.Object;
        if (o.Kind == TKind::Iri) {
            Buf += indent + "<" + tag + " rdf:resource=\"" + XmlText(o.Text, true) + "\"/>\n";
        } else if (o.Kind == TKind::Blank) {
            std::vector<const TObj*> none;
            // For example, person/3 gets rdf:parseType="Resource", person/4 a nested
            // rdf:Description and person/5 rdf:nodeID. Inner statements are passed an empty list,
            // since their objects are never blank nodes here.
            switch (number % 3) {
            case 0:
                Buf += indent + "<" + tag + " rdf:parseType=\"Resource\">\n";
                for (auto& inner : o.Props)
                    Property(inner, indent + "  ", number, none);
                Buf += indent + "</" + tag + ">\n";
                break;
            case 1:
                Buf += indent + "<" + tag + ">\n" + indent + "  <rdf:Description>\n";
                for (auto& inner : o.Props)
                    Property(inner, indent + "    ", number, none);
                Buf += indent + "  </rdf:Description>\n" + indent + "</" + tag + ">\n";
                break;
            default:
                Buf += indent + "<" + tag + " rdf:nodeID=\"" + o.Text + "\"/>\n";
                apart.push_back(&o);
            }
        } else {
            Buf += indent + "<" + tag;
            if (!o.Language.empty())
                Buf += " xml:lang=\"" + o.Language + "\"";
            else if (!o.Datatype.empty())
                Buf += " rdf:datatype=\"" + o.Datatype + "\"";
            // Element text is escaped with attribute set to false, so quotes in the text stay
            // literal.
            Buf += ">" + XmlText(o.Text, false) + "</" + tag + ">\n";
        }
    }
};

// JSON-LD: a context with the prefixes and a @graph of nodes, one node per line (compact names);
// ndjson: one node per line with full IRIs and no context.
class TJsonLdWriter : public TWriter {
public:
    TJsonLdWriter(TCompressedWriter& out, bool lines) : TWriter(out), Lines(lines) {}
    void Begin() override {
        if (Lines) return;
        Buf += "{\n  \"@context\": {";
        bool first = true;
        for (auto& p : Prefixes) {
            // rdf is left out of the context because rdf:type is written as "@type" and no other
            // rdf term occurs.
            if (p.Name == "rdf") continue;
            Buf += first ? "\n" : ",\n";
            Buf += "    " + JsonString(p.Name) + ": " + JsonString(p.Iri);
            first = false;
        }
        Buf += "\n  },\n  \"@graph\": [";
    }
    void Subject(const TSubject& s) override {
        // In graph mode, entries after the first are preceded by a comma, and First tracks the
        // first entry. In lines mode, each node ends with a newline and no commas are written.
        if (!Lines) Buf += First ? "\n    " : ",\n    ";
        First = false;
        Node(&s.Iri, s.Props);
        if (Lines) Buf += '\n';
        Flush();
    }
    void End() override {
        if (!Lines) Buf += "\n  ]\n}\n";
    }

private:
    std::string Name(std::string_view iri) {
        // ndjson has no context, so names stay full IRIs. Otherwise the compact name is used when
        // QName finds one, and the full IRI when it does not.
        if (Lines) return std::string(iri);
        const std::string q = QName(iri);
        return q.empty() ? std::string(iri) : q;
    }
    void Node(const std::string* id, const std::vector<TProp>& props) {
        Buf += "{";
        bool first = true;
        if (id) {
            Buf += "\"@id\": " + JsonString(*id);
            first = false;
        }
        // Groups each run of adjacent equal predicates. A run longer than one becomes a JSON
        // array, so two rdfs:label values become "rdfs:label": [ {...}, {...} ].
        for (std::size_t i = 0; i < props.size();) {
            std::size_t j = i;
            while (j < props.size() && props[j].Predicate == props[i].Predicate)
                ++j;
            const bool type = props[i].Predicate == Cat(RDF, "type");
            Buf += first ? "" : ", ";
            first = false;
            Buf += type ? std::string("\"@type\"") : JsonString(Name(props[i].Predicate));
            Buf += ": ";
            if (j - i > 1) Buf += "[";
            for (std::size_t k = i; k < j; ++k) {
                if (k > i) Buf += ", ";
                // "@type" values are plain strings, such as "ex:Product" in graph mode, rather
                // than {"@id": ...} objects.
                if (type)
                    Buf += JsonString(Name(props[k].Object.Text));
                else
                    Value(props[k].Object);
            }
            if (j - i > 1) Buf += "]";
            i = j;
        }
        Buf += "}";
    }
    void Value(const TObj& o) {
        if (o.Kind == TKind::Iri) {
            Buf += "{\"@id\": " + JsonString(o.Text) + "}";
        } else if (o.Kind == TKind::Blank) {
            // A blank node becomes a nested object without "@id", so its label never appears in
            // the output.
            Node(nullptr, o.Props);
        } else if (!o.Language.empty()) {
            Buf += "{\"@value\": " + JsonString(o.Text) + ", \"@language\": " + JsonString(o.Language) + "}";
        } else if (o.Datatype == Cat(XSD, "integer") || o.Datatype == Cat(XSD, "boolean")) {
            Buf += o.Text; // a JSON number or boolean
        } else if (!o.Datatype.empty()) {
            Buf +=
                "{\"@value\": " + JsonString(o.Text) + ", \"@type\": " + JsonString(Name(o.Datatype)) + "}";
        } else {
            Buf += JsonString(o.Text);
        }
    }
    bool Lines;
    bool First = true;
};

} // namespace

bool IsGenFormat(std::string_view f) {
    // nq is N-Triples with a graph term on each line; ndjson is JSON-LD with one node per line and
    // no context.
    return f == "nt" || f == "nq" || f == "ttl" || f == "rdf" || f == "jsonld" || f == "ndjson";
}

TGenStats GenerateRdf(const std::string& format, std::int64_t triples, std::uint64_t seed,
                      const std::string& fileName) {
    // The format is checked before Create, so an unknown format never creates or truncates the
    // output file.
    if (!IsGenFormat(format)) throw std::runtime_error("unknown format: " + format);
    auto out = TCompressedWriter::Create(fileName);
    // w is declared after out, so it is destroyed first; it holds a reference to *out.
    std::unique_ptr<TWriter> w;
    if (format == "nt" || format == "nq")
        w = std::make_unique<TNTriplesWriter>(*out, format == "nq");
    else if (format == "ttl")
        w = std::make_unique<TTurtleWriter>(*out);
    else if (format == "rdf")
        w = std::make_unique<TRdfXmlWriter>(*out);
    else
        w = std::make_unique<TJsonLdWriter>(*out, format == "ndjson");
    TShop shop(seed);
    TGenStats stats;
    w->Begin();
    // The loop stops only once the count reaches the target, so the total can overshoot by up to
    // one subject's triples. A target of 0 or less still writes the output of Begin and End.
    while (stats.Triples < triples) {
        const TSubject s = shop.Next();
        stats.Triples += TripleCount(s);
        ++stats.Subjects;
        w->Subject(s);
    }
    // End appends the closing text to Buf, the forced Flush passes everything left to out, and
    // Finish ends the compressed stream and closes the file, reporting any write error.
    w->End();
    w->Flush(true);
    out->Finish();
    return stats;
}

} // namespace quandrel::testdata
