// The profile of a source: per class and predicate counts, kinds, datatypes, languages and the
// classes objects point to, the same whatever the syntax; its bounded memory and what happens past
// the bound; and `quandrel-rdf FILE profile` as a user runs it.
#include "ProcessTestSupport.h"
#include "rdf/table/SourceProfile.h"

#include "rdf/syntax/NTriplesReader.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quandrel;

namespace {

const std::string kData = std::string(QUANDREL_TEST_DATA) + "/profile/";

// The profile of N-Triples text, read line by line.
std::unique_ptr<TSourceProfile> Profile(const std::string& nt,
                                        std::int64_t maxNodes = TSourceProfile::DefaultMaxTrackedNodes) {
    // maxNodes bounds how many nodes the profile remembers, and past it the profile reports
    // overflow. Any diagnostic fails the test, so every input here must be valid N-Triples. Lines
    // are fed with 1-based numbers, and Finish must follow the last one: references still open,
    // such as those of <a> in the forward-reference test, are settled only then.
    auto p = std::make_unique<TSourceProfile>(maxNodes);
    p->OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
    TNTriplesReader reader(*p, false, "t.nt");
    std::istringstream in(nt);
    std::string line;
    for (std::int64_t n = 1; std::getline(in, line); ++n)
        reader.ParseLine(line, n);
    p->Finish();
    return p;
}

// Linear search by class IRI or "untyped"; null when absent, so callers that dereference the
// result directly rely on the class existing.
const TClassProfile* Class(const TSourceProfile& p, std::string_view iri) {
    for (const auto& c : p.Classes())
        if (c.Class == iri) return &c;
    return nullptr;
}

// Null when either the class or its predicate is missing, which lets ASSERT_TRUE guard the
// dereference.
const TPredicateProfile* Pred(const TSourceProfile& p, std::string_view cls, std::string_view pred) {
    const TClassProfile* c = Class(p, cls);
    if (!c) return nullptr;
    for (const auto& x : c->Predicates)
        if (x.Predicate == pred) return &x;
    return nullptr;
}

using TList = std::vector<std::pair<std::string, std::int64_t>>;

// The rdf:type predicate in angles, spliced into N-Triples lines; a subject's objects of it are
// its classes, and a subject without any counts under untyped.
const char* const kType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

// The expected profile of tests/data/profile/dcat.{ttl,nt,rdf,jsonld}: the same graph in four syntaxes.
const char* const kDcatProfile =
    "class\tpredicate\tsubjects\tshare\tmax_per_subject\tiri_objects\tblank_objects\tliteral_objects\t"
    "datatypes\tlanguages\tlongest_literal\tobject_classes\tscattered_subjects\n"
    "http://www.w3.org/ns/dcat#Dataset\t\t3\t\t\t\t\t\t\t\t\t\t0\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://purl.org/dc/terms/title\t3\t1.0000\t2\t0\t0\t4\thttp://"
    "www.w3.org/1999/02/22-rdf-syntax-ns#langString=3 http://www.w3.org/2001/XMLSchema#string=1\ten=2 "
    "de=1\t14\t\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t3\t1.0000\t1\t3\t0\t0\t\t\t\texternal=3\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://purl.org/dc/terms/issued\t2\t0.6667\t1\t0\t0\t2\thttp://"
    "www.w3.org/2001/XMLSchema#date=2\t\t10\t\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://www.w3.org/ns/"
    "dcat#contactPoint\t2\t0.6667\t1\t2\t0\t0\t\t\t\thttp://www.w3.org/2006/vcard/ns#Kind=2 "
    "http://www.w3.org/2006/vcard/ns#Organization=2\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://www.w3.org/ns/"
    "dcat#distribution\t2\t0.6667\t2\t3\t0\t0\t\t\t\thttp://www.w3.org/ns/dcat#Distribution=3\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://www.w3.org/ns/dcat#keyword\t2\t0.6667\t3\t0\t0\t6\thttp://"
    "www.w3.org/1999/02/22-rdf-syntax-ns#langString=6\tde=3 en=3\t12\t\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://purl.org/dc/terms/"
    "publisher\t1\t0.3333\t1\t0\t1\t0\t\t\t\thttp://xmlns.com/foaf/0.1/Organization=1\t\n"
    "http://www.w3.org/ns/dcat#Dataset\thttp://www.w3.org/ns/"
    "dcat#landingPage\t1\t0.3333\t1\t1\t0\t0\t\t\t\texternal=1\t\n"
    "http://www.w3.org/ns/dcat#Distribution\t\t3\t\t\t\t\t\t\t\t\t\t0\n"
    "http://www.w3.org/ns/dcat#Distribution\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t3\t1.0000\t1\t3\t0\t0\t\t\t\texternal=3\t\n"
    "http://www.w3.org/ns/dcat#Distribution\thttp://www.w3.org/ns/"
    "dcat#downloadURL\t3\t1.0000\t1\t3\t0\t0\t\t\t\texternal=3\t\n"
    "http://www.w3.org/ns/dcat#Distribution\thttp://purl.org/dc/terms/format\t2\t0.6667\t1\t0\t0\t2\thttp://"
    "www.w3.org/2001/XMLSchema#string=2\t\t4\t\t\n"
    "http://www.w3.org/ns/dcat#Distribution\thttp://www.w3.org/ns/"
    "dcat#byteSize\t2\t0.6667\t1\t0\t0\t2\thttp://www.w3.org/2001/XMLSchema#integer=2\t\t5\t\t\n"
    "http://xmlns.com/foaf/0.1/Organization\t\t2\t\t\t\t\t\t\t\t\t\t0\n"
    "http://xmlns.com/foaf/0.1/Organization\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t2\t1.0000\t1\t2\t0\t0\t\t\t\texternal=2\t\n"
    "http://xmlns.com/foaf/0.1/Organization\thttp://xmlns.com/foaf/0.1/name\t2\t1.0000\t1\t0\t0\t2\thttp://"
    "www.w3.org/2001/XMLSchema#string=2\t\t18\t\t\n"
    "http://www.w3.org/2006/vcard/ns#Kind\t\t1\t\t\t\t\t\t\t\t\t\t0\n"
    "http://www.w3.org/2006/vcard/ns#Kind\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t1\t1.0000\t2\t2\t0\t0\t\t\t\texternal=2\t\n"
    "http://www.w3.org/2006/vcard/ns#Kind\thttp://www.w3.org/2006/vcard/ns#fn\t1\t1.0000\t1\t0\t0\t1\thttp://"
    "www.w3.org/2001/XMLSchema#string=1\t\t14\t\t\n"
    "http://www.w3.org/2006/vcard/ns#Kind\thttp://www.w3.org/2006/vcard/"
    "ns#hasEmail\t1\t1.0000\t1\t1\t0\t0\t\t\t\texternal=1\t\n"
    "http://www.w3.org/2006/vcard/ns#Organization\t\t1\t\t\t\t\t\t\t\t\t\t0\n"
    "http://www.w3.org/2006/vcard/ns#Organization\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t1\t1.0000\t2\t2\t0\t0\t\t\t\texternal=2\t\n"
    "http://www.w3.org/2006/vcard/ns#Organization\thttp://www.w3.org/2006/vcard/"
    "ns#fn\t1\t1.0000\t1\t0\t0\t1\thttp://www.w3.org/2001/XMLSchema#string=1\t\t14\t\t\n"
    "http://www.w3.org/2006/vcard/ns#Organization\thttp://www.w3.org/2006/vcard/"
    "ns#hasEmail\t1\t1.0000\t1\t1\t0\t0\t\t\t\texternal=1\t\n"
    "http://www.w3.org/ns/dcat#Catalog\t\t1\t\t\t\t\t\t\t\t\t\t0\n"
    "http://www.w3.org/ns/dcat#Catalog\thttp://purl.org/dc/terms/"
    "publisher\t1\t1.0000\t1\t0\t1\t0\t\t\t\thttp://xmlns.com/foaf/0.1/Organization=1\t\n"
    "http://www.w3.org/ns/dcat#Catalog\thttp://purl.org/dc/terms/title\t1\t1.0000\t1\t0\t0\t1\thttp://"
    "www.w3.org/1999/02/22-rdf-syntax-ns#langString=1\ten=1\t23\t\t\n"
    "http://www.w3.org/ns/dcat#Catalog\thttp://www.w3.org/1999/02/"
    "22-rdf-syntax-ns#type\t1\t1.0000\t1\t1\t0\t0\t\t\t\texternal=1\t\n"
    "http://www.w3.org/ns/dcat#Catalog\thttp://www.w3.org/ns/"
    "dcat#dataset\t1\t1.0000\t3\t3\t0\t0\t\t\t\thttp://www.w3.org/ns/dcat#Dataset=3\t\n"
    "untyped\t\t1\t\t\t\t\t\t\t\t\t\t0\n"
    "untyped\thttp://purl.org/dc/terms/description\t1\t1.0000\t1\t0\t0\t1\thttp://www.w3.org/2001/"
    "XMLSchema#string=1\t\t25\t\t\n"
    "untyped\thttp://purl.org/dc/terms/references\t1\t1.0000\t2\t2\t0\t0\t\t\t\thttp://www.w3.org/2006/vcard/"
    "ns#Kind=1 http://www.w3.org/2006/vcard/ns#Organization=1 http://www.w3.org/ns/dcat#Dataset=1\t\n";

} // namespace

// Each syntax must give 49 statements over 11 subjects and the whole TSV text, so order and
// formatting are pinned too. In the expected text, a class's first row has an empty predicate and
// ends with its scattered count, and share is the predicate's subjects over the class's: issued on
// 2 of 3 Dataset subjects gives 0.6667. Rows run by subject count, highest first, with ties in
// name order. The one subject typed both Kind and Organization in the vcard vocabulary counts in
// each class, with max_per_subject 2 for its types.
TEST(SourceProfile, DcatFixtureGivesTheSameExactProfileInEverySyntax) {
    for (const char* name : {"dcat.ttl", "dcat.nt", "dcat.rdf", "dcat.jsonld"}) {
        SCOPED_TRACE(name);
        TSourceProfile p;
        p.OnDiagnostic = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
        p.ReadFile(kData + name);
        EXPECT_EQ(p.StatementCount, 49);
        EXPECT_EQ(p.SubjectCount, 11);
        EXPECT_FALSE(p.Overflowed());
        EXPECT_EQ(p.ToTsv(), kDcatProfile);
    }
}

TEST(SourceProfile, MultiValuedUntypedAndTypeAfterOtherPredicates) {
    // <a>'s type comes after its other statements: they still count for its class
    auto p = Profile("<http://x/a> <http://x/p> \"1\" .\n"
                     "<http://x/a> <http://x/p> \"2\" .\n"
                     "<http://x/a> <http://x/p> \"3\" .\n"
                     "<http://x/a> " +
                     std::string(kType) +
                     " <http://x/C> .\n"
                     "<http://x/b> " +
                     kType +
                     " <http://x/C> .\n"
                     "<http://x/b> <http://x/p> \"4\" .\n"
                     "<http://x/b> <http://x/q> \"five\" .\n"
                     "<http://x/c> " +
                     kType +
                     " <http://x/C> .\n"
                     "<http://x/u> <http://x/p> \"x\" .\n"
                     "<http://x/v> <http://x/p> \"y\" .\n"
                     "<http://x/v> <http://x/p> \"z\" .\n");
    // C gets a, b and c, untyped gets u and v: a type that comes last still classes the subject.
    ASSERT_EQ(p->Classes().size(), 2u);
    EXPECT_EQ(p->Classes()[0].Class, "http://x/C");
    EXPECT_EQ(p->Classes()[0].Subjects, 3);
    EXPECT_EQ(p->Classes()[1].Class, "untyped");
    EXPECT_EQ(p->Classes()[1].Subjects, 2);
    // p under C is on a and b, so 2 subjects; a's three values give the maximum 3, and 3 + 1
    // literals give 4.
    const auto* cp = Pred(*p, "http://x/C", "http://x/p");
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->Subjects, 2);
    EXPECT_EQ(cp->MaxPerSubject, 3);
    EXPECT_EQ(cp->LiteralObjects, 4);
    // 4 is the length of "five".
    const auto* cq = Pred(*p, "http://x/C", "http://x/q");
    ASSERT_TRUE(cq);
    EXPECT_EQ(cq->Subjects, 1);
    EXPECT_EQ(cq->MaxPerSubject, 1);
    EXPECT_EQ(cq->LongestLiteral, 4);
    // v's two values set the maximum under untyped.
    const auto* up = Pred(*p, "untyped", "http://x/p");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->Subjects, 2);
    EXPECT_EQ(up->MaxPerSubject, 2);
    EXPECT_EQ(Class(*p, "untyped")->Predicates.size(), 1u); // nothing of <a> leaked into untyped
    // predicates by subjects having them: rdf:type (3), p (2), q (1)
    ASSERT_EQ(p->Classes()[0].Predicates.size(), 3u);
    EXPECT_EQ(p->Classes()[0].Predicates[1].Predicate, "http://x/p");
    EXPECT_EQ(p->Classes()[0].Predicates[2].Predicate, "http://x/q");
}

TEST(SourceProfile, DatatypesAndLanguagesWithCounts) {
    auto p = Profile("<http://x/a> <http://x/p> \"a\"@en .\n"
                     "<http://x/a> <http://x/p> \"b\"@EN .\n"
                     "<http://x/a> <http://x/p> \"c\"@en-GB .\n"
                     "<http://x/a> <http://x/p> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                     "<http://x/a> <http://x/p> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                     "<http://x/a> <http://x/p> \"\\u00E9t\\u00E9\" .\n"
                     "<http://x/a> <http://x/p> \"s\"^^<http://www.w3.org/2001/XMLSchema#string> .\n"
                     "<http://x/a> <http://x/p> <http://x/o> .\n"
                     "<http://x/a> <http://x/p> _:b .\n");
    const auto* pp = Pred(*p, "untyped", "http://x/p");
    ASSERT_TRUE(pp);
    // Seven literals, one IRI and one blank node. The plain literal counts as xsd:string with the
    // explicit one, giving string=2, and tags are lowercased, so @en and @EN add up to en=2.
    EXPECT_EQ(pp->LiteralObjects, 7);
    EXPECT_EQ(pp->IriObjects, 1);
    EXPECT_EQ(pp->BlankObjects, 1);
    EXPECT_EQ(pp->MaxPerSubject, 9);
    EXPECT_EQ(pp->Datatypes, (TList{{"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString", 3},
                                    {"http://www.w3.org/2001/XMLSchema#integer", 2},
                                    {"http://www.w3.org/2001/XMLSchema#string", 2}}));
    EXPECT_EQ(pp->Languages, (TList{{"en", 2}, {"en-gb", 1}}));
    EXPECT_EQ(pp->LongestLiteral, 3); // "été": three characters, five bytes
    // what the tables are shaped by: six values without a tag (text, as they are mixed), per language
    EXPECT_EQ(pp->MaxUntaggedPerSubject, 6);
    EXPECT_EQ(pp->UntaggedKind, TValueKind::Text);
    EXPECT_EQ(pp->MaxPerLanguage, (TList{{"en", 2}, {"en-gb", 1}}));
    EXPECT_EQ(pp->ObjectClasses, (TList{{"external", 2}}));
}

TEST(SourceProfile, ObjectClassesForwardBackwardUntypedExternalAndSeveralClasses) {
    // subjects enough for <c> and <b> to be closed before the next comes: <b>'s reference to <c>
    // is resolved at once, <a>'s references only at the end
    std::string others;
    // Each filler subject appears twice, with at least OpenSubjects other subjects between its two
    // appearances, so each is counted once and marked scattered.
    for (int i = 0; i < TSourceProfile::OpenSubjects; ++i)
        others += "<http://x/s" + std::to_string(i) + "> <http://x/q> \"v\" .\n";
    auto p = Profile(
        // forward: <d> is typed after <a> points to it; backward: <b> points to <c> typed before
        "<http://x/a> <http://x/to> <http://x/d> .\n"
        "<http://x/a> <http://x/to> <http://x/c> .\n"
        "<http://x/a> <http://x/to> <http://x/nowhere> .\n"
        "<http://x/a> <http://x/to> _:n .\n"
        "<http://x/a> <http://x/to> <http://x/u> .\n"
        "<http://x/c> " +
        std::string(kType) +
        " <http://x/C> .\n"
        "<http://x/c> " +
        kType + " <http://x/K> .\n" + others + "<http://x/b> <http://x/to> <http://x/c> .\n" + others +
        "<http://x/d> " + kType +
        " <http://x/D> .\n"
        "_:n " +
        kType +
        " <http://x/N> .\n"
        "<http://x/u> <http://x/name> \"u\" .\n");
    // a points to d, c, nowhere, _:n and u, and b points to c: five IRIs and one blank node over
    // two subjects, a having five objects. nowhere is never a subject (external) and u is one
    // without a type (untyped).
    const auto* to = Pred(*p, "untyped", "http://x/to");
    ASSERT_TRUE(to);
    EXPECT_EQ(to->IriObjects, 5);
    EXPECT_EQ(to->BlankObjects, 1);
    EXPECT_EQ(to->Subjects, 2);
    EXPECT_EQ(to->MaxPerSubject, 5);
    // <c> has two classes: each counts once per reference
    EXPECT_EQ(to->ObjectClasses, (TList{{"http://x/C", 2},
                                        {"http://x/K", 2},
                                        {"external", 1},
                                        {"http://x/D", 1},
                                        {"http://x/N", 1},
                                        {"untyped", 1}}));
    // Untyped holds a, b, u and the fillers, 3 + OpenSubjects; _:n has a type and is not among
    // them. All subjects add c, d and _:n, giving 6 + OpenSubjects.
    EXPECT_EQ(Class(*p, "http://x/C")->Subjects, 1);
    EXPECT_EQ(Class(*p, "http://x/K")->Subjects, 1);
    EXPECT_EQ(Class(*p, "untyped")->Subjects, 3 + TSourceProfile::OpenSubjects);
    EXPECT_EQ(Class(*p, "untyped")->ScatteredSubjects, TSourceProfile::OpenSubjects);
    EXPECT_EQ(p->SubjectCount, 6 + TSourceProfile::OpenSubjects);
}

TEST(SourceProfile, SubjectsComingBackAreCountedOnceAndMarkedScattered) {
    // <a> comes back after one other subject (still open: exact) and after many (scattered)
    std::string nt = "<http://x/a> " + std::string(kType) +
                     " <http://x/C> .\n"
                     "<http://x/a> <http://x/p> \"1\" .\n"
                     "<http://x/b> <http://x/p> \"1\" .\n"
                     "<http://x/a> <http://x/p> \"2\" .\n";
    // Only b comes between a's statements, so a's p values 1 and 2 add up on one subject:
    // MaxPerSubject 2, Subjects 1, nothing scattered.
    auto near = Profile(nt);
    EXPECT_EQ(Class(*near, "http://x/C")->Subjects, 1);
    EXPECT_EQ(Class(*near, "http://x/C")->ScatteredSubjects, 0);
    EXPECT_EQ(Pred(*near, "http://x/C", "http://x/p")->MaxPerSubject, 2);
    EXPECT_EQ(Pred(*near, "http://x/C", "http://x/p")->Subjects, 1);

    // a now comes back twice, each time after OpenSubjects other subjects: first with p and a new
    // predicate r, then with p again.
    for (int i = 0; i < TSourceProfile::OpenSubjects; ++i)
        nt += "<http://x/s" + std::to_string(i) + "> <http://x/q> \"v\" .\n";
    nt += "<http://x/a> <http://x/p> \"3\" .\n<http://x/a> <http://x/r> \"w\" .\n";
    for (int i = 0; i < TSourceProfile::OpenSubjects; ++i)
        nt += "<http://x/s" + std::to_string(i) + "> <http://x/q> \"v\" .\n";
    nt += "<http://x/a> <http://x/p> \"4\" .\n";
    auto far = Profile(nt);
    const TClassProfile* c = Class(*far, "http://x/C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Subjects, 1);
    EXPECT_EQ(c->ScatteredSubjects, 1);                             // once, though it came back twice
    EXPECT_EQ(Pred(*far, "http://x/C", "http://x/p")->Subjects, 1); // clamped to the class's subjects
    EXPECT_EQ(Pred(*far, "http://x/C", "http://x/r")->Subjects, 1); // later runs keep the class
    // Untyped is b plus the fillers, OpenSubjects + 1; only the fillers come back, so OpenSubjects
    // are scattered; a, b and the fillers make OpenSubjects + 2 in all.
    EXPECT_EQ(Class(*far, "untyped")->Subjects, TSourceProfile::OpenSubjects + 1);
    EXPECT_EQ(Class(*far, "untyped")->ScatteredSubjects, TSourceProfile::OpenSubjects);
    EXPECT_EQ(far->SubjectCount, TSourceProfile::OpenSubjects + 2);
    // Subjects coming back do not by themselves push the profile past its node bound.
    EXPECT_FALSE(far->Overflowed());
}

TEST(SourceProfile, PastTheBoundObjectClassesAreUnknownNotExternal) {
    const std::string nt = "<http://x/a> " + std::string(kType) +
                           " <http://x/C> .\n"
                           "<http://x/b> " +
                           kType +
                           " <http://x/C> .\n"
                           "<http://x/c> " +
                           kType +
                           " <http://x/C> .\n"
                           "<http://x/r> <http://x/to> <http://x/a> .\n"
                           "<http://x/r> <http://x/to> <http://x/c> .\n"
                           "<http://x/r> <http://x/to> <http://x/nowhere> .\n";
    // Unbounded, a and c are known C subjects and nowhere is never a subject, so C=2 and
    // external=1.
    auto exact = Profile(nt);
    EXPECT_FALSE(exact->Overflowed());
    EXPECT_EQ(Pred(*exact, "untyped", "http://x/to")->ObjectClasses,
              (TList{{"http://x/C", 2}, {"external", 1}}));
    // two nodes remembered: <c> and <r> are not, so what <r> points to past <a> cannot be told
    auto bounded = Profile(nt, 2);
    // A reference the profile can no longer check counts as unknown, never external, because its
    // target may be a node it did not keep.
    EXPECT_TRUE(bounded->Overflowed());
    EXPECT_EQ(Class(*bounded, "http://x/C")->Subjects, 3); // counts stay exact for subjects together
    // Only a is still known, so C=1, while c and nowhere make unknown=2.
    EXPECT_EQ(Pred(*bounded, "untyped", "http://x/to")->ObjectClasses,
              (TList{{"unknown", 2}, {"http://x/C", 1}}));
}

namespace {

using TRun = test::TProgramRun;

// Builds the command line with the tool's path quoted and args appended as written, so callers
// single-quote paths themselves.
TRun RunTool(const std::string& args) {
    return test::RunCapturing(test::ShellQuote(test::Bin("quandrel-rdf")) + " " + args);
}

} // namespace

TEST(SourceProfile, CommandPrintsTheProfileOfPlainAndCompressedFiles) {
    // mkdtemp replaces the X's and creates a fresh directory; the compressed copy needs a gzip
    // command on the PATH and must exit with 0.
    char tmpl[] = "/tmp/quandrel-profile-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string gz = dir + "/dcat.ttl.gz";
    ASSERT_EQ(std::system(("gzip -c '" + kData + "dcat.ttl' > '" + gz + "'").c_str()), 0);
    // Plain and compressed input must print the same profile on stdout; stderr carries the totals,
    // the 7 classes being the six typed ones plus untyped.
    for (const std::string& file : {kData + "dcat.nt", gz}) {
        TRun r = RunTool("'" + file + "' profile");
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, kDcatProfile) << file;
        EXPECT_EQ(r.Err, "statements: 49, subjects: 11, classes: 7, diagnostics: 0\n");
    }
    // a bad line is reported with its place; what was read is profiled, the status says so
    std::ofstream(dir + "/bad.nt")
        << "<http://x/a> <http://x/p> \"1\" .\n<http://x/a> <http://x/p> broken .\n";
    // The second line of bad.nt has no valid object: the tool still prints the profile of the
    // first, one untyped subject, names the file and line in the error, and exits with 1.
    TRun bad = RunTool("'" + dir + "/bad.nt' profile");
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Out.find("untyped\t\t1\t"), std::string::npos) << bad.Out;
    EXPECT_NE(bad.Err.find(dir + "/bad.nt:2:"), std::string::npos) << bad.Err;
    // Removed before the argument checks, which read only the fixture.
    std::filesystem::remove_all(dir);

    // Misused arguments exit with 2: anything after profile is rejected, and profile must come
    // directly after FILE, not after another word.
    TRun extra = RunTool("'" + kData + "dcat.nt' profile limit=3");
    EXPECT_EQ(extra.Status, 2);
    EXPECT_NE(extra.Err.find("unknown argument after profile: limit=3"), std::string::npos) << extra.Err;
    TRun late = RunTool("'" + kData + "dcat.nt' count profile");
    EXPECT_EQ(late.Status, 2);
    EXPECT_NE(late.Err.find("profile comes right after FILE"), std::string::npos) << late.Err;
}
