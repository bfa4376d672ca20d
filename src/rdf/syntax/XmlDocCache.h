#pragma once
// Parsed RDF/XML documents kept per file, so a file the wizard previews and then converts is
// parsed once. Keyed by the exact path; an entry is valid while the file's size and modification
// time (nanoseconds) are unchanged. Holders get shared ownership: evicting or replacing an entry
// never frees a document a live reader still walks. At most 21 documents are kept, oldest dropped
// first; files over 20 MiB are never parsed whole (the loader streams them instead).
#include <cstdint>
#include <memory>
#include <string>

namespace quandrel {

class TXmlDocument {
public:
    // Parses the file; not-well-formed XML throws Exception("file:line:col: parser message").
    static std::shared_ptr<const TXmlDocument> ParseFile(const std::string& path);
    static std::shared_ptr<const TXmlDocument> ParseText(const std::string& text, const std::string& name);
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;
    void* Handle() const { return Doc_; } // the libxml2 xmlDocPtr
    const std::string& Name() const { return Name_; }

private:
    TXmlDocument(void* doc, std::string name) : Doc_(doc), Name_(std::move(name)) {}
    void* Doc_;
    std::string Name_;
};

class TXmlDocCache {
public:
    static constexpr std::int64_t kMaxCachedBytes = 20 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 21;
    // The cached document of the file, parsed (and cached) when missing or changed.
    static std::shared_ptr<const TXmlDocument> GetDocument(const std::string& path);
    static std::size_t Count();
    static void Clear();
};

// Options and safety settings every libxml2 parse of RDF/XML uses: internal entities expanded,
// no network, external entities refused.
int RdfXmlParseOptions();
void InstallXmlEntityGuard();

} // namespace quandrel
