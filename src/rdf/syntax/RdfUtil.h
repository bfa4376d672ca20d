#pragma once
// Text rules shared by every RDF loader: short names for predicates and classes, angle brackets,
// comments, quoting, formats by file extension, and the substring helpers the loaders cut with.
// Every rule has a result for any text, the empty text included; none of them raises.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quandrel {

// The name of the file's format in the table of RdfFormats.h (x.nt.gz gives "ntriples"); an
// unknown extension gives "xml".
std::string FormatFromExtension(std::string_view fileName);
// The format table FormatFromExtension reads: extension (lower case, no dot) and format, in the
// order help texts list them. A compression extension (.gz ...) may follow any of them.
const std::vector<std::pair<std::string, std::string>>& RdfExtensionFormats();

// Code 32 and below removed from both ends.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);

// The short name used for predicates, columns and table names (<http://h/ns#name> gives name,
// foaf:name gives foaf_name, _:b1 gives __b1).
std::string LocalName(std::string_view text);
// The same into a buffer the caller reuses.
void LocalNameTo(std::string_view text, std::string& out);
// JSON-LD type names: schema:Person gives Person, http://h/v1.2/Thing.x gives Thing.
std::string TypeLocalName(std::string_view text);
// <a> gives a; text not both opened by "<" and closed by ">" is unchanged.
std::string_view StripAnglesView(std::string_view text);
std::string StripAngles(std::string_view text);
// Removes a trailing comment: the part after a "#" when the part before holds ";" or "." and the
// part after holds no ">". Lines whose "#" sits inside an IRI are kept.
std::string StripComment(std::string_view line);
// The text inside quotes: "a""b" gives a"b; backslash escapes (\t \n \" \uXXXX ...) are decoded,
// so an escaped quote does not end the value. Unquoted text comes back without a final quote.
std::string Dequote(std::string_view text, char quote = '"');
// Decodes \t \b \n \r \f \" \' \\ \uXXXX \UXXXXXXXX; an unknown or short escape is kept as written.
std::string DecodeEscapes(std::string_view text);

std::string TextBefore(std::string_view text, std::string_view sep);
std::string TextAfter(std::string_view text, std::string_view sep);
std::string TextAfterLast(std::string_view text, char c);
std::string TextBetween(std::string_view text, std::string_view open, std::string_view close);
std::string DropFinalChar(std::string_view text, char c);
// Empties the list, trims the text and adds the pieces between separators (the last one too).
void SplitText(std::string_view text, std::string_view sep, std::vector<std::string>& list);
// True when an e-mail address (word@word.word) occurs somewhere in the text.
bool IsEmailAddress(std::string_view text);

// Absolute IRI: starts with a scheme and ":".
bool IsAbsoluteIri(std::string_view iri);
// Reference resolution of a (possibly relative) IRI against a base IRI.
std::string ResolveIri(std::string_view base, std::string_view ref);
// True for a reference that resolves to itself against any base (an absolute IRI without dot
// segments): callers can keep it as it is without calling ResolveIri.
bool ResolvesToItself(std::string_view ref);

// The file: IRI of a local path (made absolute; characters an IRI cannot hold percent-encoded).
std::string FileIri(std::string_view path);
// The address a document's relative IRIs resolve against when it declares no base: the URL the
// file was downloaded from (see SetDocumentAddress), else the file's own file: IRI.
std::string DocumentIri(const std::string& path);
// Remembers, for this process, that the local file at path was downloaded from url (empty url:
// forget it).
void SetDocumentAddress(const std::string& path, const std::string& url);

} // namespace quandrel
