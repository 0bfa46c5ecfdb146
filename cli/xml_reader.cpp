/*
 * Feeds XML text to expat and passes its events to a visitor. ReadXml registers the callbacks with
 * the visitor as user data, and each callback splits names into namespace and local part before
 * calling it. The names and values handed over are views into expat's memory, so a visitor must
 * copy what it keeps beyond the call.
 */
#include "cli/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <new>

namespace quelvo {
namespace {

// expat gives a namespaced name as "URI<separator>local".
constexpr char Separator = '\x01';

// A name without a separator is in no namespace and gets an empty space.
XmlName NameOf(const XML_Char* name) {
  const std::string_view whole(name);
  const std::size_t split = whole.rfind(Separator);
  if (split == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, split), whole.substr(split + 1)};
}

// The attributes come as name and value in turn, ended by a null pointer.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  std::vector<XmlAttribute> list;
  for (const XML_Char** at = attributes; *at; at += 2) list.push_back({NameOf(at[0]), at[1]});
  static_cast<XmlVisitor*>(data)->Start(NameOf(name), list);
}

void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<XmlVisitor*>(data)->End(NameOf(name)); }

// expat may deliver one run of text in several calls, so a visitor has to join them.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  static_cast<XmlVisitor*>(data)->Text(std::string_view(text, static_cast<std::size_t>(length)));
}

struct ParserFreed {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

void ReadXml(std::string_view text, XmlVisitor& visitor) {
  std::unique_ptr<XML_ParserStruct, ParserFreed> parser(XML_ParserCreateNS(nullptr, Separator));
  if (!parser) throw std::bad_alloc();
  XML_SetUserData(parser.get(), &visitor);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  // In pieces, as the parser takes an int's worth at a time.
  std::string_view rest = text;
  // The body runs once even for empty text, so that expat can report the missing root element. A
  // text of 2,500,000 bytes goes in as two pieces of 1,048,576 and a last one of 402,848.
  do {
    const std::size_t piece = std::min<std::size_t>(rest.size(), 1 << 20);
    const bool last = piece == rest.size();
    // expat counts lines from 1 but columns from 0, hence the 1 added to the column.
    if (XML_Parse(parser.get(), rest.data(), static_cast<int>(piece), last) != XML_STATUS_OK)
      throw XmlNotWellFormed{static_cast<std::size_t>(XML_GetCurrentLineNumber(parser.get())),
                             static_cast<std::size_t>(XML_GetCurrentColumnNumber(parser.get())) + 1};
    rest.remove_prefix(piece);
  } while (!rest.empty());
}

// The pointer leads into the caller's vector; null means no such attribute, as distinct from an
// empty value.
const std::string_view* FindAttribute(const std::vector<XmlAttribute>& attributes, std::string_view space,
                                      std::string_view local) {
  for (const XmlAttribute& attribute : attributes)
    if (attribute.name.local == local && attribute.name.space == space) return &attribute.value;
  return nullptr;
}

}  // namespace quelvo
