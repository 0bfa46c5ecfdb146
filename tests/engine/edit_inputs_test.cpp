#include <gtest/gtest.h>

#include "engine/map_edits.h"

namespace quelvo {
namespace {

TEST(ReadMusicNumber, ReadsTheNumberAsTheDigitsBoxGivesIt) {
  const std::pair<std::u16string, std::int32_t> cases[] = {
      {u"", 0},          {u"7", 7},           {u"007", 7},          {u"  42", 42},
      {u"\t-5", -5},     {u"+12", 12},        {u"12ab", 12},        {u"ab12", 0},
      {u"-", 0},         {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ReadMusicNumber(text), expected) << std::string(text.begin(), text.end());
}

}  // namespace
}  // namespace quelvo
