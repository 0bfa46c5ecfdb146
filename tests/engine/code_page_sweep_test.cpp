// Every character of every supported code page, stored and shown, against
// one table for both systems: ICU on Linux and the system's own conversions
// on Windows must store each character as the same bytes (or refuse it
// alike) and show every byte and every pair of bytes as the same text.
//
// The table holds a digest of each block of the sweep; the Linux run and the
// Windows run (under Wine) both check against it. To write it anew after a
// deliberate change, run the sweep with QUELVO_CODE_PAGE_SWEEP_OUT naming a
// folder: each code page then writes its digests (to paste into the table)
// and the whole sweep, one line per entry, to compare between the systems.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/code_page.h"
#include "engine/file_error.h"

namespace quelvo {
namespace code_page_sweep_test {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Units(std::u16string_view text) {
  std::string out;
  char unit[6];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
    out += unit;
    out += ' ';
  }
  return out;
}

// FNV-1a, 64 bits: enough to tell two sweeps apart, small enough to check in.
std::uint64_t Digest(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// One block of the sweep: its name in the table ("encode 4c00"), and one line
// per entry.
struct Block {
  std::string name;
  std::string lines;
};

// A character stored alone: its bytes, or "refused".
std::string Stored(const CodePage& page, std::u16string_view text) {
  const EncodedText encoded = page.Encode(text);
  return encoded.complete ? Hex(encoded.bytes) : "refused";
}

// Bytes shown: the text's UTF-16 units, and whether the bytes were clean text.
std::string Shown(const CodePage& page, std::string_view bytes) {
  const DecodedText decoded = page.Decode(bytes);
  return Units(decoded.text) + (decoded.clean ? "clean" : "replaced");
}

constexpr unsigned EncodeBlock = 0x400;  // characters per block
constexpr unsigned DecodeLeads = 8;      // first bytes per block

std::vector<Block> Sweep(const CodePage& page) {
  std::vector<Block> blocks;
  char line[64];
  // Every unit of the first plane alone, the halves of surrogate pairs too.
  for (unsigned first = 0; first < 0x10000; first += EncodeBlock) {
    std::snprintf(line, sizeof line, "encode %04x", first);
    Block block{line, {}};
    for (unsigned c = first; c < first + EncodeBlock; ++c) {
      const std::u16string text(1, static_cast<char16_t>(c));
      std::snprintf(line, sizeof line, "U+%04X ", c);
      block.lines += line + Stored(page, text) + "\n";
    }
    blocks.push_back(std::move(block));
  }
  // Characters beyond it, which only UTF-8 can store.
  Block beyond{"encode beyond", {}};
  for (char32_t c : {U'\U00010000', U'\U0001F600', U'\U00020000', U'\U0002A6D6', U'\U0010FFFF'}) {
    const char32_t v = c - 0x10000;
    const std::u16string text{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    std::snprintf(line, sizeof line, "U+%X ", static_cast<unsigned>(c));
    beyond.lines += line + Stored(page, text) + "\n";
  }
  blocks.push_back(std::move(beyond));
  // Every byte alone, and every pair that begins with a byte from 0x80 on
  // (where lead bytes are).
  Block singles{"decode singles", {}};
  for (unsigned b = 0; b < 0x100; ++b) {
    std::snprintf(line, sizeof line, "%02x ", b);
    singles.lines += line + Shown(page, std::string(1, static_cast<char>(b))) + "\n";
  }
  blocks.push_back(std::move(singles));
  for (unsigned lead = 0x80; lead < 0x100; lead += DecodeLeads) {
    std::snprintf(line, sizeof line, "decode %02x", lead);
    Block block{line, {}};
    for (unsigned first = lead; first < lead + DecodeLeads; ++first)
      for (unsigned second = 0; second < 0x100; ++second) {
        const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
        std::snprintf(line, sizeof line, "%02x%02x ", first, second);
        block.lines += line + Shown(page, bytes) + "\n";
      }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::string DigestText(std::uint64_t digest) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

// The checked-in table: "code page, block name, digest" per line.
std::map<std::string, std::string> ExpectedDigests(int number) {
  std::ifstream in(PathFromUtf8(QUELVO_CODE_PAGE_TABLE));
  std::map<std::string, std::string> digests;
  std::string line;
  const std::string prefix = std::to_string(number) + " ";
  while (std::getline(in, line)) {
    if (!line.starts_with(prefix)) continue;
    const std::size_t last = line.rfind(' ');
    digests[line.substr(prefix.size(), last - prefix.size())] = line.substr(last + 1);
  }
  return digests;
}

class CodePageSweep : public testing::TestWithParam<int> {};

TEST_P(CodePageSweep, StoresAndShowsEveryCharacterAsTheTableSays) {
  const int number = GetParam();
  const CodePage page(std::to_string(number));
  const std::vector<Block> blocks = Sweep(page);
  if (const char* folder = std::getenv("QUELVO_CODE_PAGE_SWEEP_OUT")) {
    std::ofstream digests(PathFromUtf8(folder) / (std::to_string(number) + ".digests"));
    std::ofstream whole(PathFromUtf8(folder) / (std::to_string(number) + ".sweep"));
    for (const Block& block : blocks) {
      digests << number << ' ' << block.name << ' ' << DigestText(Digest(block.lines)) << '\n';
      whole << "# " << block.name << '\n' << block.lines;
    }
  }
  const std::map<std::string, std::string> expected = ExpectedDigests(number);
  ASSERT_FALSE(expected.empty()) << "no digests for code page " << number << " in " << QUELVO_CODE_PAGE_TABLE;
  EXPECT_EQ(expected.size(), blocks.size());
  for (const Block& block : blocks) {
    const auto found = expected.find(block.name);
    EXPECT_TRUE(found != expected.end() && found->second == DigestText(Digest(block.lines)))
        << "code page " << number << ", " << block.name << ": the sweep differs from the table";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySupportedCodePage, CodePageSweep, testing::ValuesIn(SupportedCodePages().begin(),
                                                                                   SupportedCodePages().end()),
                         [](const testing::TestParamInfo<int>& info) { return "cp" + std::to_string(info.param); });

}  // namespace code_page_sweep_test
}  // namespace quelvo
