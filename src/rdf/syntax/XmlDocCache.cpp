/*
 * Parses RDF/XML files and texts with libxml2 under one process-wide setup, and keeps parsed
 * documents of files in a small shared list. InstallXmlEntityGuard runs once: it silences the
 * library's printed errors and routes every external entity request through RefuseExternalEntity.
 * ParseFile marks its own path in a per-thread pointer, so only the document itself passes that
 * check. TXmlDocCache::GetDocument compares the file's size and modification time with the list
 * under a mutex, parses outside the lock when nothing matches, and appends the result, dropping
 * the oldest entries.
 */
#include "rdf/syntax/XmlDocCache.h"

#include "base/Exception.h"
#include "textio/InputStream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <list>
#include <mutex>
#include <sys/stat.h>

namespace quandrel {

namespace {

// The library's loader as it was before the guard replaced it; RefuseExternalEntity delegates to
// it for the document itself.
xmlExternalEntityLoader g_defaultLoader = nullptr;

void SilentError(void*, const char*, ...) {}

// The document itself is opened through the entity loader too; anything a document refers to
// (external entities, external DTD subsets) is refused, so a file cannot pull in other files.
thread_local const std::string* g_opening = nullptr; // the document being opened

// Only a URL equal to the path that ParseFile stored in g_opening on this thread reaches the
// library's loader. Every other request gets null, which the library treats as a failed load.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (g_opening && url && *g_opening == url && g_defaultLoader) {
        // Cleared on first use, so a later reference to the same path from inside the document is
        // refused as well.
        g_opening = nullptr; // only the first request is the document itself
        return g_defaultLoader(url, id, ctxt);
    }
    return nullptr;
}

// Builds "name:line:col: message" from the library's last error, with e->int2 as the column.
// Trailing newlines and spaces are stripped, so "tag mismatch\n" ends with "mismatch".
std::string LastErrorText(const std::string& name) {
    const xmlError* e = xmlGetLastError();
    if (!e) return name + ": not a well-formed XML file";
    std::string msg = e->message ? e->message : "XML error";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    return name + ":" + std::to_string(e->line) + ":" + std::to_string(e->int2) + ": " + msg;
}

struct Entry {
    std::string Path;
    std::int64_t Size = 0;
    std::int64_t MtimeNs = 0;
    std::shared_ptr<const TXmlDocument> Doc;
};

std::mutex g_mutex;
std::list<Entry> g_entries; // oldest first

// Gives size and modification time, e.g. 12 s and 500 ns give 12000000500; false when stat fails.
bool FileVersion(const std::string& path, std::int64_t& size, std::int64_t& mtimeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = st.st_size;
    mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

int RdfXmlParseOptions() {
    return XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING;
}

void InstallXmlEntityGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_defaultLoader = xmlGetExternalEntityLoader();
        // errors are reported through our own messages, not printed by the library
        xmlSetGenericErrorFunc(nullptr, SilentError);
        xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

TXmlDocument::~TXmlDocument() {
    xmlFreeDoc(static_cast<xmlDocPtr>(Doc_));
}

std::shared_ptr<const TXmlDocument> TXmlDocument::ParseFile(const std::string& path) {
    InstallXmlEntityGuard();
    // Without the reset, a failure that records no error would report an older parse's message.
    xmlResetLastError();
    g_opening = &path;
    // XML_PARSE_NOERROR keeps errors from being printed; LastErrorText reads them back through
    // xmlGetLastError.
    xmlDocPtr doc = IsCompressedName(path)
                        ? xmlReadIO(InputStreamReadCallback, InputStreamCloseCallback, OpenForCallbacks(path),
                                    path.c_str(), nullptr, RdfXmlParseOptions() | XML_PARSE_NOERROR)
                        : xmlReadFile(path.c_str(), nullptr, RdfXmlParseOptions() | XML_PARSE_NOERROR);
    // Cleared whether or not the loader asked for the path, so the next parse on this thread
    // starts with nothing allowed.
    g_opening = nullptr;
    if (!doc) throw Exception(LastErrorText(path));
    return std::shared_ptr<const TXmlDocument>(new TXmlDocument(doc, path));
}

std::shared_ptr<const TXmlDocument> TXmlDocument::ParseText(const std::string& text,
                                                            const std::string& name) {
    InstallXmlEntityGuard();
    xmlResetLastError();
    // g_opening is not set here, so every external entity the text names is refused.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr,
                                  RdfXmlParseOptions() | XML_PARSE_NOERROR);
    if (!doc) throw Exception(LastErrorText(name));
    return std::shared_ptr<const TXmlDocument>(new TXmlDocument(doc, name));
}

std::shared_ptr<const TXmlDocument> TXmlDocCache::GetDocument(const std::string& path) {
    std::int64_t size = 0, mtime = 0;
    // A file that cannot be stat'ed throws before the list is touched.
    if (!FileVersion(path, size, mtime)) throw Exception("Cannot open file \"" + path + "\"");
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_entries.begin(); it != g_entries.end(); ++it) {
            if (it->Path != path) continue;
            if (it->Size == size && it->MtimeNs == mtime) return it->Doc;
            // The iterator is invalid after erase, so the loop must stop here.
            g_entries.erase(it); // changed file: the old document lives on with its holders
            break;
        }
    }
    // Parsed without the lock held, so other callers are not blocked during a long parse.
    auto doc = TXmlDocument::ParseFile(path);
    // Files over kMaxCachedBytes are returned to the caller but not kept.
    if (size > kMaxCachedBytes) return doc;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Makes room first, so after the push the list holds at most kMaxEntries documents.
    while (g_entries.size() >= kMaxEntries)
        g_entries.pop_front();
    g_entries.push_back({path, size, mtime, doc});
    return doc;
}

std::size_t TXmlDocCache::Count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries.size();
}

void TXmlDocCache::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
}

} // namespace quandrel
