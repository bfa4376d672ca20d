#pragma once
// Events from libxml2: its SAX2 push parser over a file or a text, fed a small chunk at a time,
// or a walk over a document parsed already (TXmlDocCache). It takes over from the tokenizer at
// a description boundary: the events up to it (the root start and the top-level elements read)
// are then passed over.
#include "rdf/syntax/RdfXmlEventSource.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct _xmlParserCtxt;
struct _xmlNode;
struct _xmlError;
struct _xmlParserInput;

namespace quandrel {

class TXmlDocument;

class TRdfXmlEventPump : public TRdfXmlEventSource {
public:
    // name: the file name messages give; path: the file (empty: text is read); doc: a parsed
    // document to walk instead. All three outlive the pump.
    TRdfXmlEventPump(const std::string& name, const std::string& path, const std::string& text,
                     const std::shared_ptr<const TXmlDocument>& doc);
    ~TRdfXmlEventPump() override;

    // Closes the parser and the file; the next pass starts from the beginning (Open or Start).
    void Close();
    // The walk of the document (if any) from its root, or nothing running yet.
    void Open();
    // libxml2's push parser on the input, from its start.
    void Start();
    // The first top-level elements given already by another source are passed over: the root
    // start (root) and then this many top-level elements.
    void PassOver(bool root, std::int64_t topElements);

    bool Fill(TRdfXmlEventQueue& queue) override;
    bool Failed() const override { return ParseFailed; }
    const std::string& FailureText() const override { return XmlError; }
    std::int64_t BytesAt(const TRdfXmlEvent* e) const override;

    // The parser's first error: line, column and message.
    std::int64_t ErrorLine() const { return ErrLine; }
    std::int64_t ErrorColumn() const { return ErrCol; }
    const std::string& ErrorMessage() const { return ErrMsg; }

private:
    const std::string& Name;
    const std::string& Path;
    const std::string& Text;
    const std::shared_ptr<const TXmlDocument>& Doc;
    TRdfXmlEventQueue* Queue = nullptr; // the queue being filled

    std::string XmlError;
    std::int64_t ErrLine = 0, ErrCol = 0;
    std::string ErrMsg;

    _xmlParserCtxt* Parser = nullptr;
    std::FILE* File = nullptr;
    std::size_t TextPos = 0;
    std::int64_t Fed = 0; // bytes handed to the parser
    bool ParseEnded = false, ParseFailed = false;
    int ParseDepth = 0;
    std::vector<char> Chunk;
    _xmlNode* WalkNode = nullptr;
    int WalkDepth = 0;
    bool WalkStarted = false;
    // passing over: the root start and this many top-level elements
    bool Skipping = false, SkipRoot = false;
    std::int64_t SkipTop = 0;

    static TRdfXmlEventPump* Self(void* ctx);
    static void OnError(void* arg, _xmlError* e);
    static void OnStart(void* ctx, const unsigned char* local, const unsigned char* prefix,
                        const unsigned char* uri, int nbNs, const unsigned char** ns, int nbAttrs, int,
                        const unsigned char** attrs);
    static void OnEnd(void* ctx, const unsigned char*, const unsigned char*, const unsigned char*);
    static void OnText(void* ctx, const unsigned char* s, int n);
    void Where(TRdfXmlEvent& e) const;
    void PushText(const char* s, std::size_t n, long line);
    void PushEnd(int depth, long line);
    std::string_view NameOf(const unsigned char* p);
    bool WalkDocument();
};

} // namespace quandrel
