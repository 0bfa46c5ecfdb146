// What spreadsheets make of a name that reads as a value, told from a
// rename that only looks like one.
#include <gtest/gtest.h>

#include "engine/code_page.h"
#include "engine/spreadsheet_rendering.h"

namespace quelvo::test {
namespace spreadsheet_rendering_test {

// One case: the name as it stood, the text found in the cell afterwards, and the verdict expected
// for the pair. A plain aggregate, so the tables below can fill it in with braces in this order.
struct Rendering {
  const char* base;  // UTF-8
  const char* cell;
  // True when the cell is the same value merely written another way, false when it counts as a new
  // name, as it also does when the two texts are identical.
  bool rendering;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Rendering; without it a failing case would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Rendering& r) {
  return out << r.base << " -> " << r.cell << (r.rendering ? " (rendering)" : " (rename)");
}

class SpreadsheetRendering : public testing::TestWithParam<Rendering> {};

TEST_P(SpreadsheetRendering, TellsARenderingFromARename) {
  const Rendering& r = GetParam();
  // The cell goes first and the base second, the reverse of the order in Rendering. The verdict
  // depends on direction: "100%" may come back as "100.00%", but "100" may not.
  EXPECT_EQ(IsSpreadsheetRendering(Utf16FromUtf8(r.cell), Utf16FromUtf8(r.base)), r.rendering);
}

// As LibreOffice Calc 7.4 and Excel saved them back (en-US and zh-CN
// imports), and the renames beside them that a person makes.
INSTANTIATE_TEST_SUITE_P(
    Dates, SpreadsheetRendering,
    testing::Values(Rendering{"1/12", "01/12/26", true}, Rendering{"Mar-4", "03/04/26", true},
                    Rendering{"Mar-4", "4-Mar", true}, Rendering{"3-4", "4-Mar", true},
                    Rendering{"12-3", "12/3/26", true}, Rendering{"3-4-5", "2003-04-05", true},
                    Rendering{"1-1", "01/01/2026", true}, Rendering{"3-4", "2026/3/4", true},
                    Rendering{"3月4日", "2026-03-04", true}, Rendering{"3-4", "04/03/26", true},
                    Rendering{"March 4, 2026", "03/04/26", true},
                    // Renames.
                    Rendering{"3-4", "3-5", false}, Rendering{"3-4", "4-3", false},
                    Rendering{"Mar-4", "Apr-4", false}, Rendering{"3-4", "03/05/26", false},
                    Rendering{"3-4-5", "2003-04-06", false}, Rendering{"3-4-5", "2004-04-05", false},
                    Rendering{"3-4", "2003-04-05", false}, Rendering{"1-1", "1-1a", false},
                    Rendering{"3-4", "3-4 Boss", false}, Rendering{"3-40", "03/40/26", false}));

// Added seconds and a 12-hour clock keep the time: 13:30 is 01:30:00 PM. The same cell for 1:30 is
// twelve hours off, hence a rename.
INSTANTIATE_TEST_SUITE_P(Times, SpreadsheetRendering,
                         testing::Values(Rendering{"1:30", "01:30:00 AM", true}, Rendering{"1:30", "1:30:00", true},
                                         Rendering{"13:30", "01:30:00 PM", true},
                                         Rendering{"1:30", "01:30:00 PM", false}, Rendering{"1:30", "1:31", false},
                                         Rendering{"1:30", "1:30 Dawn", false}));

// A change of case alone is not enough: the whole text must be a truth value, so "Truer" to
// "TRUER" is a rename.
INSTANTIATE_TEST_SUITE_P(TruthValues, SpreadsheetRendering,
                         testing::Values(Rendering{"True", "TRUE", true}, Rendering{"false", "FALSE", true},
                                         Rendering{"True", "FALSE", false}, Rendering{"Truer", "TRUER", false}));

// Lost digits are accepted only as rounding: to 15 significant digits 12345678901234567 gives
// 12345678901234600, while the cut-off 12345678901234500 is a rename. A comma must group
// thousands, so "1,2" is not 12. The literals are split before "100" because a hex escape would
// otherwise take in those digits too.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SpreadsheetRendering,
    testing::Values(Rendering{"1,234", "1234", true}, Rendering{"12,345,678", "12345678", true},
                    Rendering{"(123)", "-123", true}, Rendering{"100%", "100.00%", true},
                    Rendering{"50%", "0.5", true}, Rendering{"\xEF\xBF\xA5" "100", "$100.00", true},
                    Rendering{"\xC2\xA5" "100", "\xC2\xA5" "100.00", true}, Rendering{"$5", "5", true},
                    Rendering{"１２３４", "1234", true}, Rendering{"1E10", "10000000000", true},
                    Rendering{"12345678901234567", "1.23E+16", true},
                    Rendering{"12345678901234567", "1.23457E+16", true},
                    Rendering{"12345678901234567", "12345678901234600", true},
                    Rendering{"0012", "12", true},
                    // Renames.
                    Rendering{"1,234", "1235", false}, Rendering{"1,2", "12", false},
                    Rendering{"(123)", "123", false}, Rendering{"100", "100.00%", false},
                    Rendering{"100", "$100.00", false}, Rendering{"100%", "200%", false},
                    Rendering{"１２３４", "1235", false}, Rendering{"1234", "1000", false},
                    Rendering{"12345678901234567", "1.24E+16", false},
                    Rendering{"12345678901234567", "12345678901234500", false},
                    Rendering{"Level１", "Level1", false}, Rendering{"1E10", "1E11", false},
                    Rendering{"青龙山谷", "青龙山", false}, Rendering{"3-4", "3-4", false}));

}  // namespace spreadsheet_rendering_test
}  // namespace quelvo::test
