// How spreadsheets read a text cell as a value and show that value again:
// the forms LibreOffice Calc and Excel write back into a CSV they opened,
// with English and Chinese settings.
#include "engine/spreadsheet_rendering.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {
namespace {

// The text in ASCII as a spreadsheet's value reader sees it: full-width
// forms as their half-width ones, every currency sign as '$', the Chinese
// date words as separators. Nullopt when some other character remains, which
// makes the text no value.
std::optional<std::string> AsValueText(std::u16string_view text) {
  std::string ascii;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= 0xFF01 && unit <= 0xFF5E) unit = static_cast<char16_t>(unit - 0xFEE0);  // full width
    if (unit == 0x3000) unit = u' ';
    if (unit == 0x00A5 || unit == 0xFFE5 || unit == 0x20AC || unit == 0x00A3) unit = u'$';  // yen, euro, pound
    if (unit == u'年' || unit == u'月') unit = u'-';
    if (unit == u'日' && i + 1 == text.size()) continue;
    if (unit > 0x7F) return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  const std::size_t first = ascii.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  return ascii.substr(first, ascii.find_last_not_of(' ') - first + 1);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int Digits(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// --- Dates ---

struct Date {
  int year = -1;  // -1: the text gives none, and the spreadsheet took the current one
  bool fullYear = false;
  int month = 0, day = 0;
  bool monthByName = false;
};

// The month a word names, from its first three letters: "Mar", "march".
int MonthNamed(std::string_view word) {
  static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
  static constexpr std::array<std::string_view, 12> whole = {"january", "february", "march",     "april",
                                                             "may",     "june",     "july",      "august",
                                                             "september", "october", "november", "december"};
  const std::string lower = Lower(word);
  for (std::size_t m = 0; m < months.size(); ++m)
    if (lower == months[m] || lower == whole[m] || (m == 8 && lower == "sept")) return static_cast<int>(m) + 1;
  return 0;
}

bool Valid(const Date& date) {
  static constexpr int longest[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= longest[date.month - 1];
}

// Every date the text may be, in the orders spreadsheets read and write:
// year first, month first and day first.
std::vector<Date> DatesIn(std::string_view text) {
  std::vector<std::string_view> fields;
  std::string separators;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::string_view("-/. ,").find(text[i]) == std::string_view::npos) continue;
    if (i == start) {
      // Two separators in a row only as ", " after a day: "March 4, 2026".
      if (i < text.size() && !(text[i] == ' ' && !separators.empty() && separators.back() == ',')) return {};
    } else {
      fields.push_back(text.substr(start, i - start));
    }
    if (i < text.size()) separators += text[i];
    start = i + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return {};
  int named = -1;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (AllDigits(fields[f])) {
      if (fields[f].size() > 4) return {};
      continue;
    }
    if (named >= 0 || !MonthNamed(fields[f])) return {};
    named = static_cast<int>(f);
  }
  auto year = [](std::string_view field, Date date) {
    if (field.size() == 3) return std::optional<Date>{};
    date.year = Digits(field);
    date.fullYear = field.size() == 4;
    return std::optional<Date>{date};
  };
  std::vector<Date> dates;
  auto add = [&](std::optional<Date> date) {
    if (date && Valid(*date)) dates.push_back(*date);
  };
  // The fields of one order: y, m and d name which field is which (-1: none).
  auto order = [&](int y, int m, int d) {
    if (m == -1 || d == -1) return;
    const int size = static_cast<int>(fields.size());
    if (y >= size || m >= size || d >= size) return;
    if (fields[d].size() > 2 || (named >= 0 && m != named) || (named < 0 && fields[m].size() > 2)) return;
    Date date;
    date.monthByName = named >= 0;
    date.month = named >= 0 ? MonthNamed(fields[m]) : Digits(fields[m]);
    date.day = Digits(fields[d]);
    if (y >= 0) {
      add(year(fields[y], date));
    } else {
      add(date);
    }
  };
  if (fields.size() == 2) {
    order(-1, 0, 1);
    order(-1, 1, 0);
  } else {
    order(0, 1, 2);
    order(2, 0, 1);
    order(2, 1, 0);
  }
  return dates;
}

bool SameYear(const Date& a, const Date& b) {
  if (a.year < 0 || b.year < 0) return true;
  if (a.fullYear && b.fullYear) return a.year == b.year;
  return a.year % 100 == b.year % 100;
}

// A spreadsheet shows a date it read with a year, or with the month's name:
// a cell in neither form ("4-3") was typed.
bool SameDate(std::string_view cell, std::string_view base) {
  for (const Date& shown : DatesIn(cell)) {
    if (shown.year < 0 && !shown.monthByName) continue;
    for (const Date& read : DatesIn(base))
      if (shown.month == read.month && shown.day == read.day && SameYear(shown, read)) return true;
  }
  return false;
}

// --- Times ---

// The second of the day a time shows: "1:30", "01:30:00 AM", "13:30:00.00".
std::optional<int> SecondOfDay(std::string_view text) {
  int half = 0;  // 0: a 24-hour time; 1 AM; 2 PM
  const std::string lower = Lower(text);
  std::string_view rest = lower;
  for (const auto& [word, which] : {std::pair{"am", 1}, std::pair{"pm", 2}}) {
    if (rest.ends_with(word)) {
      half = which;
      rest.remove_suffix(2);
      while (rest.ends_with(' ')) rest.remove_suffix(1);
    }
  }
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t colon = rest.find(':', start);
    fields.push_back(rest.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
  if (fields.size() == 3) {
    std::string_view& seconds = fields[2];
    if (const std::size_t point = seconds.find('.'); point != std::string_view::npos) {
      if (seconds.substr(point + 1).find_first_not_of('0') != std::string_view::npos) return std::nullopt;
      seconds = seconds.substr(0, point);
    }
  }
  for (std::string_view field : fields)
    if (!AllDigits(field) || field.size() > 2) return std::nullopt;
  int hour = Digits(fields[0]);
  const int minute = Digits(fields[1]), second = fields.size() == 3 ? Digits(fields[2]) : 0;
  if (minute > 59 || second > 59) return std::nullopt;
  if (half != 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (half == 2 ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return (hour * 60 + minute) * 60 + second;
}

bool SameTime(std::string_view cell, std::string_view base) {
  const auto shown = SecondOfDay(cell), read = SecondOfDay(base);
  return shown && read && *shown == *read;
}

// --- Truth values ---

bool SameTruth(std::string_view cell, std::string_view base) {
  const std::string shown = Lower(cell), read = Lower(base);
  return (read == "true" || read == "false") && shown == read;
}

// --- Numbers ---

enum class NumberKind { Plain, Percent, Currency };

struct Number {
  double value = 0;
  NumberKind kind = NumberKind::Plain;
  bool scientific = false;
  int significantDigits = 0;  // as written, leading and trailing zeros of the whole part not counted
};

// A number as a spreadsheet reads one: "-1,234.5", "(123)", "100%",
// "$100.00", "-$5", "1.23E+16".
std::optional<Number> NumberIn(std::string_view text) {
  Number number;
  bool negative = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = text.substr(1, text.size() - 2);
  }
  auto sign = [&] {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      if (negative && text.front() == '-') return false;
      negative = negative || text.front() == '-';
      text.remove_prefix(1);
    }
    return true;
  };
  if (!sign()) return std::nullopt;
  if (!text.empty() && text.front() == '$') {
    number.kind = NumberKind::Currency;
    text.remove_prefix(1);
    if (!sign()) return std::nullopt;
  } else if (!text.empty() && text.back() == '$') {
    number.kind = NumberKind::Currency;
    text.remove_suffix(1);
  } else if (!text.empty() && text.back() == '%') {
    number.kind = NumberKind::Percent;
    text.remove_suffix(1);
  }
  while (text.ends_with(' ')) text.remove_suffix(1);
  while (text.starts_with(' ')) text.remove_prefix(1);
  // The mantissa's digits, with thousands separators in groups of three.
  std::string plain;
  const std::size_t exponentAt = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponentAt);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  if (whole.find(',') != std::string_view::npos) {
    const std::size_t firstComma = whole.find(',');
    if (firstComma == 0 || firstComma > 3) return std::nullopt;
    for (std::size_t at = firstComma; at < whole.size(); at += 4)
      if (whole[at] != ',' || whole.size() - at < 4 || whole.substr(at + 1, 3).find(',') != std::string_view::npos)
        return std::nullopt;
  }
  for (char c : mantissa)
    if (c != ',') plain += c;
  const std::string_view digitsOnly = std::string_view(plain);
  const std::size_t plainPoint = digitsOnly.find('.');
  const std::string_view wholeDigits = digitsOnly.substr(0, plainPoint);
  const std::string_view fraction =
      plainPoint == std::string_view::npos ? std::string_view{} : digitsOnly.substr(plainPoint + 1);
  if ((wholeDigits.empty() && fraction.empty()) || (!wholeDigits.empty() && !AllDigits(wholeDigits)) ||
      (!fraction.empty() && !AllDigits(fraction)) || (plainPoint != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  if (exponentAt != std::string_view::npos) {
    std::string_view exponent = text.substr(exponentAt + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (!AllDigits(exponent) || exponent.size() > 3) return std::nullopt;
    number.scientific = true;
    plain += 'e';
    plain += text.substr(exponentAt + 1);
  }
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), number.value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(number.value)) return std::nullopt;
  std::string significant = std::string(wholeDigits) + std::string(fraction);
  significant.erase(0, std::min(significant.find_first_not_of('0'), significant.size()));
  if (fraction.empty() || number.scientific)
    significant.erase(std::min(significant.find_last_not_of('0') + 1, significant.size()));
  number.significantDigits = static_cast<int>(significant.size());
  if (negative) number.value = -number.value;
  if (number.kind == NumberKind::Percent) number.value /= 100;
  return number;
}

bool Close(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// value cut to digits significant digits, as a spreadsheet shows it.
double Rounded(double value, int digits) {
  if (value == 0 || digits <= 0) return value;
  const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
  return std::round(value * scale) / scale;
}

// The digits a spreadsheet keeps of a number.
constexpr int KeptDigits = 15;

bool SameNumber(std::string_view cell, std::string_view base) {
  const auto shown = NumberIn(cell), read = NumberIn(base);
  if (!shown || !read) return false;
  // A spreadsheet may drop a percent or currency format, never add one.
  if (shown->kind != read->kind && shown->kind != NumberKind::Plain) return false;
  if (Close(shown->value, read->value, 1e-15)) return true;
  // Digits lost: shown in scientific notation with fewer digits, or cut to
  // the digits a spreadsheet keeps.
  if (shown->scientific) return Close(shown->value, Rounded(read->value, std::max(shown->significantDigits, 1)), 1e-12);
  if (read->significantDigits > KeptDigits) return Close(shown->value, Rounded(read->value, KeptDigits), 1e-15);
  return false;
}

}  // namespace

bool IsSpreadsheetRendering(std::u16string_view cell, std::u16string_view base) {
  if (cell == base) return false;
  const auto shown = AsValueText(cell), read = AsValueText(base);
  if (!shown || !read) return false;
  return SameDate(*shown, *read) || SameTime(*shown, *read) || SameTruth(*shown, *read) || SameNumber(*shown, *read);
}

}  // namespace quelvo
