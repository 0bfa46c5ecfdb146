/*
 * Finds a text by its id in the table of the language chosen at construction and puts the fills in
 * place of its numbered placeholders. Both call operators pass views of their fills to Filled,
 * which does the work.
 */
#include "cli/cli_texts.h"

#include <string>
#include <vector>

namespace quelvo {

Words::Words(Language language)
    : language_(language), table_(language == Language::Chinese ? ChineseTexts() : EnglishTexts()) {}

std::string Words::operator()(Text id, std::initializer_list<std::string_view> fills) const {
  return Filled(id, std::span(fills.begin(), fills.size()));
}

std::string Words::operator()(Text id, std::span<const std::string> fills) const {
  const std::vector<std::string_view> views(fills.begin(), fills.end());
  return Filled(id, views);
}

std::string Words::Filled(Text id, std::span<const std::string_view> fills) const {
  // Stays empty when the table lacks the id, and the result is then empty too.
  std::string_view text;
  for (const TextEntry& entry : table_)
    if (entry.id == id) text = entry.text;
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t close = text.find('}', at);
    const bool placeholder = text[at] == '{' && close != std::string_view::npos && close - at == 2 &&
                             text[at + 1] >= '0' && text[at + 1] <= '9';
    // With two fills, "{1}" takes the second, while "{2}" stays as written. Fills are not scanned
    // again, so braces inside one are kept.
    const std::size_t index = placeholder ? static_cast<std::size_t>(text[at + 1] - '0') : fills.size();
    if (!placeholder || index >= fills.size()) {
      out += text[at];
      continue;
    }
    out += fills[index];
    at = close;
  }
  return out;
}

std::string Words::Count(Text one, Text many, long long n) const {
  return (*this)(n == 1 ? one : many, {std::to_string(n)});
}

}  // namespace quelvo
