#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelvo {

// An element's or attribute's name in its namespace: what a document means,
// whatever prefix its writer chose (<x:c> and <c> alike).
struct XmlName {
  std::string_view space;  // the namespace's URI, empty for none
  std::string_view local;
};

struct XmlAttribute {
  XmlName name;
  std::string_view value;
};

// What a document holds, in its order, as ReadXml finds it. Called from
// the parser's C code: nothing may be thrown from here.
class XmlVisitor {
 public:
  virtual ~XmlVisitor() = default;
  virtual void Start(const XmlName& element, const std::vector<XmlAttribute>& attributes) = 0;
  virtual void End(const XmlName& element) = 0;
  // Character data, in as many pieces as the parser gives it.
  virtual void Text(std::string_view text) = 0;
};

// Where a text stops being well-formed XML, counted from 1.
struct XmlNotWellFormed {
  std::size_t line = 0, column = 0;
};

// Reads a whole XML document with expat (which refuses entity expansions
// that grow out of bounds and loads nothing from outside). Raises
// XmlNotWellFormed.
void ReadXml(std::string_view text, XmlVisitor& visitor);

// The value of the attribute named local in the namespace space, or null.
const std::string_view* FindAttribute(const std::vector<XmlAttribute>& attributes, std::string_view space,
                                      std::string_view local);

}  // namespace quelvo
