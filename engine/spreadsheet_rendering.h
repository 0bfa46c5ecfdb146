#pragma once

#include <string_view>

namespace quelvo {

// Whether cell is one of the ways a spreadsheet shows base after it read
// base as a value: a date ("3-4" as "03/04/26", "Mar-4" as "4-Mar", "3-4-5"
// as "2003-04-05"), a time ("1:30" as "01:30:00 AM"), a truth value ("True"
// as "TRUE"), or a number, with or without its thousands separators,
// brackets for a negative, percent sign or currency sign, in full-width
// digits, in scientific notation, or cut to the digits a spreadsheet keeps
// ("12345678901234567" as "1.23E+16"). A cell that names another value, or
// the same value in a form no spreadsheet writes for it ("3-4" as "4-3"), is
// no rendering: a person wrote it.
bool IsSpreadsheetRendering(std::u16string_view cell, std::u16string_view base);

}  // namespace quelvo
