// The JSON-LD processor on small documents of its own: the constructs that decide which
// statements come out, remote contexts from a local web server, the cache and the local context
// folder, errors that name the code, the URL and the file, and node-by-node reading of files.
#include "FileTestSupport.h"
#include "JsonLdTestSupport.h"
#include "rdf/syntax/JsonLdContext.h"
#include "rdf/syntax/JsonLdProcessor.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::jsonldtest;

namespace {

// Runs one whole document through a fresh processor and returns its statements in canonical form.
// Blank labels are renumbered, lines sorted and duplicates dropped, so expected N-Quads written
// with any blank labels still compare equal.
std::vector<std::string> RunDoc(const std::string& json, TJsonLdOptions opt = {}) {
    // Only an empty Base is replaced, so a caller's own base is kept. Relative IRIs in the test
    // documents then resolve against this address.
    if (opt.Base.empty()) opt.Base = "http://example.org/doc";
    TJsonLdProcessor p(opt);
    TQuadCollector sink;
    // The file name passed here is only the name that errors report; the JSON comes from the
    // string.
    p.ToRdf(json, "doc.jsonld", sink);
    // Sorting makes statement order irrelevant, and std::unique removes repeated lines, so a
    // duplicate statement cannot show up as an extra line.
    return Canonical(sink.Quads);
}

// Expected text goes through the same N-Quads parser and Canonical as the actual output, so both
// sides of EXPECT_EQ have one form. For example, "_:x" and "_:y" in expected text become "_:c"
// labels numbered by their place in the graph, not by their names.
std::vector<std::string> Lines(const std::string& nq) {
    return Canonical(ParseNQuads(nq));
}

// A web server on 127.0.0.1 answering every GET with one document; counts the requests.
class TContextServer {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back into
    // Port. The serving thread starts last, after Body_, Status_, Fd_ and Port are set and the
    // socket listens, so Url() works as soon as the constructor returns.
    explicit TContextServer(std::string body, int status = 200) : Body_(std::move(body)), Status_(status) {
        Fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(Fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(Fd_, reinterpret_cast<sockaddr*>(&a), &len);
        // getsockname gives the port in network byte order; ntohs turns it into the number used in
        // Url().
        Port = ntohs(a.sin_port);
        ::listen(Fd_, 8);
        // The thread captures this, so the object must outlive it. The destructor guarantees that
        // by joining before the members are destroyed.
        Thread_ = std::thread([this] { Serve(); });
    }
    // Stop_ is set first. shutdown and close then make the blocked accept fail, and Serve returns
    // on that failure. Only after that is join safe; joining first would wait forever on accept.
    ~TContextServer() {
        Stop_ = true;
        ::shutdown(Fd_, SHUT_RDWR);
        ::close(Fd_);
        Thread_.join();
    }
    // Every path gets the same body, so the path only matters to the processor's own lookups and
    // error messages.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }
    int Port = 0;
    // The server thread increments this and the test thread reads it, hence atomic. It counts
    // connections that were accepted and answered, not successful parses.
    std::atomic<int> Requests{0};

private:
    // Handles one connection at a time. It reads until the blank line ending the request headers,
    // ignores what was asked, and answers with the fixed status and body. Connection: close is
    // sent and the socket closed, so each fetch costs exactly one accept and one count.
    void Serve() {
        while (!Stop_) {
            int c = ::accept(Fd_, nullptr, nullptr);
            // accept fails once the destructor closes the listening socket, which ends the thread
            // even if Stop_ was not yet seen.
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // A request may arrive in several pieces; reading continues until "\r\n\r\n" appears
            // anywhere in what has been received.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                // If the peer closes or recv fails, reading stops but the request is still counted
                // and answered.
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            ++Requests;
            // Content-Length is the exact body size, so the client knows where the body ends; the
            // reason phrase is a fixed word.
            std::string resp =
                "HTTP/1.1 " + std::to_string(Status_) +
                " X\r\nContent-Type: application/ld+json\r\nContent-Length: " + std::to_string(Body_.size()) +
                "\r\nConnection: close\r\n\r\n" + Body_;
            ::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    std::string Body_;
    int Status_ = 200;
    int Fd_ = -1;
    // Written by the destructor's thread and read by the serving thread, hence atomic.
    std::atomic<bool> Stop_{false};
    std::thread Thread_;
};

const char* kPeopleContext = R"({"@context": {
    "name": "http://xmlns.com/foaf/0.1/name",
    "knows": {"@id": "http://xmlns.com/foaf/0.1/knows", "@type": "@id"}}})";

// The context is referenced by the given string, so each test picks where it comes from. That can
// be the local server, an unreachable port, or a relative reference.
std::string PeopleDoc(const std::string& contextUrl) {
    return R"({"@context": ")" + contextUrl +
           R"(", "@id": "http://e/a", "name": "A", "knows": "http://e/b"})";
}

const char* kPeopleStatements = "<http://e/a> <http://xmlns.com/foaf/0.1/name> \"A\" .\n"
                                "<http://e/a> <http://xmlns.com/foaf/0.1/knows> <http://e/b> .\n";

} // namespace

// Each construct against the statements it must give.
TEST(JsonLdProcessor, ConstructsGiveTheirStatements) {
    struct TCase {
        const char* Name;
        const char* Json;
        const char* NQuads;
    } cases[] = {
        {"reverse property", R"({"@context": {"isKnownBy": {"@reverse": "http://xmlns.com/foaf/0.1/knows"}},
            "@id": "http://e/a", "isKnownBy": [{"@id": "http://e/b"}, {"@id": "http://e/c"}]})",
         "<http://e/b> <http://xmlns.com/foaf/0.1/knows> <http://e/a> .\n"
         "<http://e/c> <http://xmlns.com/foaf/0.1/knows> <http://e/a> .\n"},
        {"language map, tags as written (as the other syntaxes keep them), @none untagged",
         R"({"@context": {"label": {"@id": "http://e/label", "@container": "@language"}},
            "@id": "http://e/a", "label": {"en": "Hi", "DE": ["Hallo", "Servus"], "@none": "plain"}})",
         "<http://e/a> <http://e/label> \"Hi\"@en .\n<http://e/a> <http://e/label> \"Hallo\"@DE .\n"
         "<http://e/a> <http://e/label> \"Servus\"@DE .\n<http://e/a> <http://e/label> \"plain\" .\n"},
        {"list keeps order and duplicates", R"({"@id": "http://e/a", "http://e/p": {"@list": [1, "x", 1]}})",
         "<http://e/a> <http://e/p> _:l0 .\n"
         "_:l0 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> "
         "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
         "_:l0 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> _:l1 .\n"
         "_:l1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> \"x\" .\n"
         "_:l1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> _:l2 .\n"
         "_:l2 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> "
         "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
         "_:l2 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> "
         "<http://www.w3.org/1999/02/22-rdf-syntax-ns#nil> .\n"},
        {"empty list is rdf:nil", R"({"@id": "http://e/a", "http://e/p": {"@list": []}})",
         "<http://e/a> <http://e/p> <http://www.w3.org/1999/02/22-rdf-syntax-ns#nil> .\n"},
        {"typed values and native numbers in canonical form",
         R"({"@context": {"xsd": "http://www.w3.org/2001/XMLSchema#",
                          "d": {"@id": "http://e/d", "@type": "xsd:date"},
                          "dbl": {"@id": "http://e/dbl", "@type": "xsd:double"}},
            "@id": "http://e/a", "d": "2020-01-31", "dbl": 5, "http://e/n": [5.0, 1.5, -0.00012, 1e21, true]})",
         "<http://e/a> <http://e/d> \"2020-01-31\"^^<http://www.w3.org/2001/XMLSchema#date> .\n"
         "<http://e/a> <http://e/dbl> \"5.0E0\"^^<http://www.w3.org/2001/XMLSchema#double> .\n"
         "<http://e/a> <http://e/n> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
         "<http://e/a> <http://e/n> \"1.5E0\"^^<http://www.w3.org/2001/XMLSchema#double> .\n"
         "<http://e/a> <http://e/n> \"-1.2E-4\"^^<http://www.w3.org/2001/XMLSchema#double> .\n"
         "<http://e/a> <http://e/n> \"1.0E21\"^^<http://www.w3.org/2001/XMLSchema#double> .\n"
         "<http://e/a> <http://e/n> \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean> .\n"},
        {"nested named graphs", R"({"@id": "http://e/g1", "@graph": [{"@id": "http://e/a",
            "http://e/p": {"@id": "http://e/g2", "@graph": {"@id": "http://e/b", "http://e/q": "v"}}}]})",
         "<http://e/a> <http://e/p> <http://e/g2> <http://e/g1> .\n<http://e/b> <http://e/q> \"v\" "
         "<http://e/g2> .\n"},
        {"@json literal in canonical form", R"({"@context": {"j": {"@id": "http://e/j", "@type": "@json"}},
            "@id": "http://e/a", "j": {"b": [1.0, 2.5e3, "x\u0001"], "a": null}})",
         "<http://e/a> <http://e/j> \"{\\\"a\\\":null,\\\"b\\\":[1,2500,\\\"x\\\\u0001\\\"]}\""
         "^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#JSON> .\n"},
        {"aliases, @vocab, @base and a relative @id",
         R"({"@context": {"@vocab": "http://v/", "@base": "http://b/x/",
            "id": "@id", "type": "@type"}, "id": "y", "type": "T", "p": "v"})",
         "<http://b/x/y> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://v/T> .\n"
         "<http://b/x/y> <http://v/p> \"v\" .\n"},
        {"document blank labels never merge with issued ones",
         R"([{"@id": "_:b0", "http://e/p": {"http://e/q": "inner"}}, {"@id": "_:b1", "http://e/p": {"@id": "_:b0"}}])",
         "_:x <http://e/p> _:y .\n_:y <http://e/q> \"inner\" .\n_:z <http://e/p> _:x .\n"},
        {"each node under its own context, a context met again gives the same terms",
         R"([{"@context": {"p": "http://a/p"}, "@id": "http://e/1", "p": "x"},
             {"@context": {"p": "http://b/p"}, "@id": "http://e/2", "p": "x"},
             {"@context": {"p": "http://a/p"}, "@id": "http://e/3", "p": "x"}])",
         "<http://e/1> <http://a/p> \"x\" .\n<http://e/2> <http://b/p> \"x\" .\n<http://e/3> <http://a/p> "
         "\"x\" .\n"},
        {"@direction dropped, language kept", R"({"@context": {"@language": "ar", "@direction": "rtl"},
            "@id": "http://e/a", "http://e/t": "نص"})",
         "<http://e/a> <http://e/t> \"نص\"@ar .\n"},
        {"@nest and @included", R"({"@context": {"@vocab": "http://v/", "meta": "@nest"},
            "@id": "http://e/a", "meta": {"p": "in nest"}, "@included": [{"@id": "http://e/i", "q": 1}]})",
         "<http://e/a> <http://v/p> \"in nest\" .\n"
         "<http://e/i> <http://v/q> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop, so a failing construct is
    // identified.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs in its own processor through RunDoc, so no context or blank label carries
        // over between cases.
        EXPECT_EQ(RunDoc(c.Json), Lines(c.NQuads));
    }
}

// Errors carry the JSON-LD error code and name the file (and a remote context's URL).
TEST(JsonLdProcessor, ErrorsNameCodeFileAndUrl) {
    struct TCase {
        const char* Json;
        const char* Code;
    } cases[] = {
        {R"({"@context": {"@protected": true, "p": "http://e/p"}, "@id": "http://e/a",
            "http://e/x": {"@context": {"p": "http://e/other"}, "p": 1}})",
         "protected term redefinition"},
        {R"({"@context": {"a": "b:", "b": "a:"}, "a:x": 1})", "cyclic IRI mapping"},
        {R"({"@id": "http://e/a", "http://e/p": {"@value": "x", "@language": "en", "@type": "http://e/t"}})",
         "invalid value object"},
        {R"({"@id": "http://e/a", "http://e/p": 1)", "loading document failed"},
    };
    // Each case uses a fresh processor. Reaching ADD_FAILURE means ToRdf returned normally. An
    // exception of any other type escapes the catch and fails the test as well.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        TJsonLdProcessor p({});
        TQuadCollector sink;
        try {
            p.ToRdf(c.Json, "my-file.jsonld", sink);
            ADD_FAILURE() << "no error";
        } catch (const TJsonLdError& e) {
            // Code must equal the error code exactly; the next two checks require both the file
            // name and the code to appear in the message text.
            EXPECT_EQ(e.Code, c.Code);
            EXPECT_NE(std::string(e.what()).find("my-file.jsonld"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Code), std::string::npos) << e.what();
        }
    }
    // a context nobody can serve: nothing listens on port 1, no loader, no local file
    TJsonLdOptions opt;
    opt.Base = "http://example.org/doc";
    TJsonLdProcessor p(opt);
    TQuadCollector sink;
    try {
        // Per the comment above, nothing listens on port 1 on the loopback address. With no cache
        // or context folder set, the fetch has no other source and must fail.
        p.ToRdf(PeopleDoc("http://127.0.0.1:1/ctx/people.jsonld"), "people.jsonld", sink);
        ADD_FAILURE() << "no error";
    } catch (const TJsonLdError& e) {
        const std::string m = e.what();
        EXPECT_EQ(e.Code, "loading remote context failed");
        EXPECT_NE(m.find("http://127.0.0.1:1/ctx/people.jsonld"), std::string::npos) << m;
        // The URL ends in the same text as the file name. The trailing colon makes the search ask
        // for the name followed by a colon, not just the URL's last segment.
        EXPECT_NE(m.find("people.jsonld:"), std::string::npos) << m;
    }
}

// A remote context is fetched over http once: the processor keeps it, and the cache folder keeps
// it for the next processor.
TEST(JsonLdProcessor, RemoteContextFromLocalServerFetchedOnce) {
    ::setenv("no_proxy", "127.0.0.1", 1);
    // The server answers every request with the people context, so whatever path the processor
    // asks for it gets a valid context.
    TContextServer server(kPeopleContext);
    test::TTempDir cache("jsonld-cache");
    TJsonLdOptions opt;
    opt.Base = "http://example.org/doc";
    // Setting CacheDir lets fetched contexts be kept on disk, which the second processor below
    // relies on.
    opt.CacheDir = cache.Path;
    const std::string url = server.Url("/ctx/people.jsonld");
    {
        // This processor lives only inside the block, so the processor made after it cannot share
        // its in-memory copy.
        TJsonLdProcessor p(opt);
        // Two runs on one processor: the second must be served from what the first fetched.
        for (int i = 0; i < 2; ++i) {
            TQuadCollector sink;
            p.ToRdf(PeopleDoc(url), "people.jsonld", sink);
            EXPECT_EQ(Canonical(sink.Quads), Lines(kPeopleStatements));
        }
    }
    // Exactly one request after both runs shows the processor kept the context in memory.
    EXPECT_EQ(server.Requests, 1);
    // A new processor with the same CacheDir has nothing in memory. A count still at one
    // afterwards means the copy came from the cache folder.
    TJsonLdProcessor again(opt);
    TQuadCollector sink;
    again.ToRdf(PeopleDoc(url), "people.jsonld", sink);
    EXPECT_EQ(Canonical(sink.Quads), Lines(kPeopleStatements));
    EXPECT_EQ(server.Requests, 1) << "the cached copy was not used";
}

// A context the server does not have, or one past the size limit, is an error naming its URL.
TEST(JsonLdProcessor, RemoteContextFailuresNameTheUrl) {
    ::setenv("no_proxy", "127.0.0.1", 1);
    // Why is searched for in the message. An empty Why always matches, because
    // std::string::find("") returns 0, so only the size case asserts a reason.
    struct TCase {
        std::string Body;
        int Status;
        const char* Why;
    } cases[] = {{"missing", 404, ""},
                 {std::string(17 * 1024 * 1024, ' ') + kPeopleContext, 200, "larger than 16 MiB"},
                 {"<html>not json</html>", 200, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Status);
        // A new server per case, destroyed at the end of the iteration, so each case gets its own
        // port and body.
        TContextServer server(c.Body, c.Status);
        // Empty options: no cache or context folder, so the server is the only source.
        TJsonLdProcessor p({});
        TQuadCollector sink;
        const std::string url = server.Url("/ctx/people.jsonld");
        try {
            p.ToRdf(PeopleDoc(url), "people.jsonld", sink);
            ADD_FAILURE() << "no error";
        } catch (const TJsonLdError& e) {
            EXPECT_EQ(e.Code, "loading remote context failed");
            EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
        }
    }
}

// The local context folder wins over every other source: no loader, and the address could not
// be reached.
TEST(JsonLdProcessor, RemoteContextFromLocalFolderWithoutNetwork) {
    test::TTempDir dir("jsonld-contexts");
    // The file is named after the last segment of the context URL's path, and the folder must
    // supply it.
    test::WriteAll(dir / "people.jsonld", kPeopleContext);
    TJsonLdOptions opt;
    opt.Base = "http://example.org/doc";
    opt.ContextsDir = dir.Path;
    TJsonLdProcessor p(opt);
    TQuadCollector sink;
    // The address is on port 1, which nothing serves, so success here means the folder answered
    // without any fetch being needed.
    p.ToRdf(PeopleDoc("http://127.0.0.1:1/ctx/people.jsonld"), "people.jsonld", sink);
    EXPECT_EQ(Canonical(sink.Quads), Lines(kPeopleStatements));
    // an address without a path is looked up by its host name
    test::WriteAll(dir / "schema.org.jsonld", R"({"@context": {"@vocab": "http://schema.org/"}})");
    TQuadCollector sink3;
    p.ToRdf(R"({"@context": "https://schema.org/", "@id": "http://e/a", "name": "A"})", "s.jsonld", sink3);
    EXPECT_EQ(Canonical(sink3.Quads), Lines("<http://e/a> <http://schema.org/name> \"A\" .\n"));
    // a relative reference resolves against the document's address first
    TQuadCollector sink2;
    p.ToRdf(PeopleDoc("people"), "people.jsonld", sink2);
    EXPECT_EQ(Canonical(sink2.Quads), Lines(kPeopleStatements));
}

// Reading a file node by node gives the statements of reading it whole, for each top-level
// shape (and the shapes that must be read whole still are).
TEST(JsonLdProcessor, FileReadNodeByNodeEqualsWholeDocument) {
    // A bare member text without braces, spliced into the documents below either before or after
    // the graph.
    const std::string ctx = R"("@context": {"@vocab": "http://v/", "knows": {"@type": "@id"}})";
    // The second node's string holds an escaped quote, the characters ]}[{ and a backslash. A
    // reader that splits nodes must track strings and escapes to find node ends. A bare number 7
    // and a node with its own @graph are mixed in as well.
    const std::string nodes = R"({"@id": "http://e/a", "knows": "http://e/b", "http://v/tag": ["x", "y"]},
        {"@id": "_:n", "http://v/name": "blank \"one\" ]}[{ \\"}, {"@id": "http://e/c", "knows": {"@id": "_:n"}}, 7,
        {"@id": "http://e/g", "@graph": {"@id": "http://e/d", "name": "in g"}})";
    // Five top-level shapes: a plain array, context then @graph, @graph then context, a named top
    // node around @graph, and an array whose node carries its own context.
    const std::string docs[] = {
        "[" + nodes + "]",
        "{" + ctx + ", \"@graph\": [" + nodes + "]}",
        "{\"@graph\": [" + nodes + "], " + ctx + "}", // context after the graph: read whole
        "{" + ctx + ", \"@id\": \"http://e/top\", \"@graph\": [" + nodes + "]}", // a named graph
        "[{" + ctx + ", \"@id\": \"http://e/a\", \"knows\": \"b\"}]",
    };
    test::TTempDir dir("jsonld-stream");
    int i = 0;
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const std::string path = dir / ("d" + std::to_string(i++) + ".jsonld");
        test::WriteAll(path, doc);
        TJsonLdOptions opt;
        opt.Base = "http://example.org/doc";
        TJsonLdProcessor p(opt);
        TQuadCollector whole, streamed;
        // The same processor reads the text whole and then the file node by node, so both ways
        // share one set of options.
        p.ToRdf(doc, path, whole);
        p.ToRdfFile(path, streamed);
        // Without this check, two empty results would pass the comparison below.
        EXPECT_FALSE(whole.Quads.empty());
        // Canonical form is compared, because blank labels issued by the two ways may differ.
        EXPECT_EQ(Canonical(streamed.Quads), Canonical(whole.Quads));
    }
}

// The documents one processor reads (the lines of an NDJSON file) never share a blank node,
// whether the document names it or not.
TEST(JsonLdProcessor, BlankNodesNeverShareALabelAcrossDocuments) {
    // The document names one blank node, _:x, and holds an unnamed nested node, so each run gives
    // two blank labels.
    const std::string doc = R"({"@id": "_:x", "http://e/p": {"http://e/q": 1}})";
    // One processor reads the document three times, as it would read the lines of an NDJSON file.
    TJsonLdProcessor p({});
    std::vector<std::set<std::string>> labels;
    for (int i = 0; i < 3; ++i) {
        TQuadCollector sink;
        p.ToRdf(doc, "lines.ndjson", sink);
        std::set<std::string> mine;
        for (auto& q : sink.Quads)
            for (auto& t : q)
                if (IsBlank(t)) mine.insert(t);
        // Exactly two distinct blank labels per document: _:x and the nested node.
        EXPECT_EQ(mine.size(), 2u);
        // Each document's labels are checked against every earlier document's, so even the name
        // _:x must come out different each time.
        for (auto& earlier : labels)
            for (auto& l : mine)
                EXPECT_EQ(earlier.count(l), 0u) << l;
        labels.push_back(mine);
    }
}

// A file read node by node that goes wrong stops with the code, the file and the node's line.
TEST(JsonLdProcessor, FileErrorsNameFileAndLine) {
    // Where is searched for in the message. Only the invalid @id case gives a line:
    // "bad.jsonld:3:", since that node starts on the third line of its text.
    struct TCase {
        const char* Text;
        const char* Code;
        const char* Where;
    } cases[] = {
        {"[\n{\"@id\": \"http://e/a\", \"http://e/p\": 1},\n{\"@id\": \"http://e/b\", \"http://e/p\": ",
         "loading document failed", "bad.jsonld"},
        {"{\"@context\": {}, \"@graph\": [\n{\"@id\": \"http://e/a\"},\n{\"@id\": 1, \"http://e/p\": 1}]}",
         "invalid @id value", "bad.jsonld:3:"},
        {"[{\"@id\": \"http://e/a\", \"http://e/p\": 1} {\"x\": 1}]", "loading document failed",
         "bad.jsonld"},
        {"[{\"@id\": \"http://e/a\", \"http://e/p\": 1},]", "loading document failed", "bad.jsonld"},
        {"[{\"@id\": \"http://e/a\", \"http://e/p\": 1}] []", "loading document failed", "bad.jsonld"},
        {"{\"@context\": {}, \"@graph\": [{\"@id\": \"http://e/a\", \"http://e/p\": 1}]",
         "loading document failed", "bad.jsonld"},
    };
    test::TTempDir dir("jsonld-bad");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each case overwrites the same path, so every message names bad.jsonld.
        const std::string path = dir / "bad.jsonld";
        test::WriteAll(path, c.Text);
        // A fresh processor per case, so an error in one case leaves no state for the next.
        TJsonLdProcessor p({});
        TQuadCollector sink;
        try {
            p.ToRdfFile(path, sink);
            ADD_FAILURE() << "no error";
        } catch (const TJsonLdError& e) {
            EXPECT_EQ(e.Code, c.Code);
            EXPECT_NE(std::string(e.what()).find(c.Where), std::string::npos) << e.what();
        }
    }
}

// Statements read node by node carry the line their node starts at.
TEST(JsonLdProcessor, NodeStatementsCarryTheirLine) {
    // Keeps, for each object value, the line reported with its statement. A later statement with
    // the same object text would overwrite an earlier one.
    struct TLines : TRdfSink {
        std::map<std::string, std::int64_t> ByObject;
        void Statement(const TRdfStatement& st) override { ByObject[std::string(st.Object.Value)] = st.Line; }
        void Diagnostic(const TRdfDiagnostic&) override {}
    } sink;
    test::TTempDir dir("jsonld-lines");
    const std::string path = dir / "lines.jsonld";
    test::WriteAll(path, "[\n{\"@id\": \"http://e/a\", \"http://e/p\": \"first\"},\n\n"
                         "{\"@id\": \"http://e/b\",\n \"http://e/p\": \"second\"}]\n");
    TJsonLdProcessor p({});
    p.ToRdfFile(path, sink);
    EXPECT_EQ(sink.ByObject["first"], 2);
    EXPECT_EQ(sink.ByObject["second"], 4);
}

namespace {
// Returns the process's resident set size in KiB from Linux's /proc/self/status. substr(6) skips
// "VmRSS:", and stoll skips the leading spaces and stops at " kB". Returns 0 if the line is
// missing.
std::int64_t ResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}
// Samples memory every 20000 statements and keeps the largest value, so the check costs little
// over 1.2 million statements.
struct TRssSink : TRdfSink {
    std::int64_t Count = 0, MaxRss = 0;
    void Statement(const TRdfStatement&) override {
        if (++Count % 20000 == 0) MaxRss = std::max(MaxRss, ResidentKiB());
    }
    void Diagnostic(const TRdfDiagnostic&) override {}
};
} // namespace

// A document far larger than the memory its reading may take: memory stays flat.
TEST(JsonLdProcessor, LargeGraphArrayStreamsWithBoundedMemory) {
    test::TTempDir dir("jsonld-large");
    const std::string path = dir / "large.jsonld";
    {
        std::ofstream out(path);
        out << R"({"@context": {"@vocab": "http://schema.org/", "knows": {"@type": "@id"}}, "@graph": [)";
        // 300000 nodes, each giving four statements (type, name, knows, description), written one
        // per line with a comma before every node except the first.
        for (int i = 0; i < 300000; ++i) {
            if (i) out << ",\n";
            out << R"({"@id": "http://e/p)" << i << R"(", "@type": "Person", "name": "Person number )" << i
                << R"(", "knows": "http://e/p)" << (i + 1)
                << R"(", "description": "a longer text to give the node some weight, )"
                << "so that the file grows well past what the reader may hold\"}";
        }
        out << "]}";
    }
    // Measured after the ofstream's block ends, so the file is flushed and closed.
    const std::int64_t fileKiB = static_cast<std::int64_t>(std::filesystem::file_size(path) / 1024);
    // Taken before reading, so the bound below applies only to growth during reading. It is unused
    // when the sanitizer check is compiled out.
    [[maybe_unused]] const std::int64_t before = ResidentKiB();
    TJsonLdProcessor p({});
    TRssSink sink;
    p.ToRdfFile(path, sink);
    // 4 × 300000 = 1200000 statements, one per property of each node.
    EXPECT_EQ(sink.Count, 4 * 300000);
    // The file must exceed 60 MiB, so growth under 16 MiB shows the reader cannot be holding the
    // whole file.
    EXPECT_GT(fileKiB, 60 * 1024);
#ifndef __SANITIZE_ADDRESS__
    // (The address sanitizer keeps freed memory aside for a while: the bound holds without it.)
    EXPECT_LT(sink.MaxRss - before, 16 * 1024) << "file of " << fileKiB << " KiB";
#endif
}

// A value given twice is one statement, for short and for long lists of values alike.
TEST(JsonLdProcessor, RepeatedValuesGiveOneStatement) {
    for (int n : {3, 200}) {
        SCOPED_TRACE(n);
        std::string values;
        // Two rounds give every pair twice. For n = 3 the list is 0,"v0",1,"v1",2,"v2" repeated:
        // 12 values, 6 distinct.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < n; ++i)
                values += (values.empty() ? "" : ",") + std::to_string(i) + ",\"v" + std::to_string(i) + "\"";
        TJsonLdProcessor p({});
        TQuadCollector sink;
        p.ToRdf(R"({"@id": "http://e/a", "http://e/p": [)" + values + "]}", "dup.jsonld", sink);
        // Only distinct values give statements: 2n, so 6 for n = 3 and 400 for n = 200.
        EXPECT_EQ(sink.Quads.size(), static_cast<std::size_t>(2 * n));
    }
}

// The shapes the plain way takes, and its edges: merged nodes, repeated values (1 and 1.0 are
// one value), numbers of every form, blank labels plain and not, more than ten blank nodes
// (ordered as text), aliases, coercion, default and term languages, dropped keys, empty and
// null values, a top node that only names itself, malformed IRIs and tags. Each document, read
// whole and node by node, gives the statements of the general algorithms in the same order.
TEST(JsonLdProcessor, PlainNodesGiveTheGeneralStatementsInOrder) {
    // One context that exercises the plain way's rules: vocabulary, base, a default language "EN",
    // aliases for @id and @type, several coercions, term languages, a term set to null and a @set
    // container.
    const std::string ctx =
        R"("@context": {"@vocab": "http://v/", "@base": "http://b/dir/", "@language": "EN", "id": "@id",
        "type": "@type", "ex": "http://e/", "knows": {"@id": "http://v/knows", "@type": "@id"},
        "cls": {"@id": "http://v/cls", "@type": "@vocab"}, "n": {"@id": "http://v/n", "@type": "ex:num"},
        "d": {"@id": "http://v/d", "@type": "http://www.w3.org/2001/XMLSchema#double"},
        "de": {"@id": "http://v/de", "@language": "de"}, "nolang": {"@id": "http://v/nolang", "@language": null},
        "gone": null, "tags": {"@id": "http://v/tags", "@container": "@set"}, "Thing": "ex:Thing"})";
    const std::string nodes[] = {
        R"({"id": "ex:a", "type": ["Thing", "ex:Other", "Thing"], "name": ["x", "x", {"@value": "x", "@language": "en"}],
            "ex:p": [1, 1.0, "1", true, 1e3, 1.5, -0, 0, -5, 12345678901234567890, 5.0, 0.000001, 1e21],
            "knows": ["b", "http://e/c", "_:k", "_:k!"], "cls": "Thing", "n": [7, "7"], "d": [2, 2.5],
            "de": "Haus", "nolang": "plain", "gone": "dropped", "notaterm": 1, "tags": ["t1", "t2"],
            "child": {"id": "ex:a", "extra": "merged into a"}, "empty": [], "nulls": [null], "nil": null,
            "nested": [[1, [2]], {"@value": "v", "@type": "ex:dt"}, {"@value": "V", "@language": "EN-gb"}],
            "bad": [{"@id": "http://e/has space"}, {"@value": "t", "@language": "not a tag"},
                    {"@value": "u", "@type": "ex:ok"}]})",
        R"({"@id": "_:top", "http://v/kids": [{}, {"http://v/k": 1}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
            {"@id": "_:top", "http://v/self": "loop"}], "@type": []})",
        R"({"@id": "http://e/only"})",
        R"({"http://v/q": {"@id": "http://e/ref"}, "@type": "_:btype"})",
        R"({"@id": "http://e/r", "ex:q": [{"@id": "_:x.y"}, {"@id": "_:x.y"}, {"@id": "_:odd label"}]})",
    };
    // The nodes are joined with commas and newlines, ready to be spliced into an array or a
    // @graph.
    std::string all;
    for (const std::string& n : nodes)
        all += (all.empty() ? "" : ",\n") + n;
    test::TTempDir dir("jsonld-plain");
    // each document with the number of nodes read the plain way: the top-level array and the
    // @graph array node by node, the single node read whole twice
    const std::pair<std::string, int> docs[] = {{"{" + ctx + ", \"@graph\": [" + all + "]}", 5},
                                                {"[" + all + "]", 5},
                                                {"{" + ctx + ", " + nodes[0].substr(1), 2}};
    int k = 0;
    for (const auto& [doc, plainWanted] : docs) {
        SCOPED_TRACE(doc.substr(0, 80));
        const std::string path = dir / ("p" + std::to_string(k++) + ".jsonld");
        test::WriteAll(path, doc);
        std::vector<TQuad> whole[2], streamed[2];
        std::int64_t plain = 0;
        // Way 0 turns PlainNodes on and way 1 turns it off. Each way reads the file node by node
        // and then the text whole on the same processor.
        for (int way = 0; way < 2; ++way) {
            TJsonLdOptions opt;
            opt.Base = "http://example.org/doc";
            opt.PlainNodes = way == 0;
            TJsonLdProcessor p(opt);
            TQuadCollector w, s;
            p.ToRdfFile(path, s);
            p.ToRdf(doc, path, w);
            whole[way] = w.Quads;
            streamed[way] = s.Quads;
            // The counter is taken only from the processor with PlainNodes on, after both of its
            // reads.
            if (way == 0) plain = p.PlainNodesRead();
        }
        // The vectors are compared directly, not in canonical form, so both ways must give the
        // same statements in the same order with the same blank labels.
        EXPECT_EQ(streamed[0], streamed[1]);
        EXPECT_EQ(whole[0], whole[1]);
        // More than ten statements, so the equalities cannot pass on near-empty output.
        EXPECT_GT(streamed[0].size(), 10u);
        EXPECT_EQ(plain, plainWanted);
    }
}
