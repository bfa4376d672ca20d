#pragma once
// The reader's own tokenizer of plain XML. A streamed document that keeps to plain XML (UTF-8,
// rdf:RDF root, no DTD, comments, processing instructions, CDATA sections, entities beyond the
// predefined ones and character references, or carriage returns) is read here, one whole
// top-level element at a time, instead of through libxml2's event callbacks. Anything else and
// any doubt about well-formedness throw TRdfXmlHandOver from Fill, with nothing of the unit
// queued: libxml2 (TRdfXmlEventPump) reads on from the last description boundary.
#include "rdf/syntax/RdfXmlEventSource.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

class TRdfXmlTokenizer : public TRdfXmlEventSource {
public:
    // path: the file (empty: text is read). Both outlive the tokenizer.
    TRdfXmlTokenizer(const std::string& path, const std::string& text);
    ~TRdfXmlTokenizer() override;

    // The input from its start.
    void Open();
    void Close();
    // Whether the root's start was given.
    bool RootDelivered() const { return RootGiven; }

    bool Fill(TRdfXmlEventQueue& queue) override;
    bool Failed() const override { return false; }
    const std::string& FailureText() const override;
    std::int64_t BytesAt(const TRdfXmlEvent* e) const override { return e ? e->Offset : 0; }

    // Forgets the names it looked up (their views point into the queue's names).
    void ForgetNames();

private:
    static constexpr std::size_t kMaxUnit = 4u << 20; // bytes of one top-level element
    static constexpr int kMaxDepth = 200;
    static constexpr std::size_t kMaxName = 1000;

    const std::string& Path;
    const std::string& Text;
    std::FILE* File = nullptr;
    std::size_t TextPos = 0;
    TRdfXmlEventQueue* Queue = nullptr; // the queue being filled

    std::string Buf;
    std::size_t Pos = 0;
    std::int64_t BufBase = 0; // bytes dropped from the front of Buf
    std::int64_t Line = 1;
    std::size_t LineAt = 0; // Line is the line of this buffer position
    bool Eof = false;
    int Stage = 0; // 0: prolog and root start tag; 1: the root's content; 2: the end
    int Depth = 0;
    bool RootGiven = false;
    struct TOpenElement {
        std::string_view QName;
        std::size_t NsMark;
    };
    std::vector<TOpenElement> OpenElements, OpenSaved;
    std::vector<std::pair<std::string_view, std::string_view>> NsInScope,
        NsSaved; // (prefix, namespace) in scope
    struct TRawAttr {
        std::string_view QName, Prefix, Local;
        std::string Value;
    };
    std::vector<TRawAttr> RawAttrs;
    std::string Scratch;
    struct TNameSlot {
        std::string_view QName, Prefix, Local;
    };
    static constexpr std::size_t kNameCacheSize = 251;
    TNameSlot NameCache[kNameCacheSize];

    int At(std::size_t i);
    bool Read();
    std::size_t SkipSpace();
    void Expect(char c);
    std::string_view ReadQName(std::string_view& prefix, std::string_view& local);
    void Reference(std::string& out);
    void MultiByte(std::string& out);
    void CharData(std::string& out);
    void AttrValue(std::string& out);
    std::string_view NamespaceOf(std::string_view prefix);
    bool StartTag();
    void EndTag();
    void Where(TRdfXmlEvent& e);
    void TextEvent();
    void Prolog();
    void Unit();
    [[noreturn]] void FailOver();
};

} // namespace quandrel
