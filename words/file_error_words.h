#pragma once

#include <string>
#include <string_view>

#include "engine/file_error.h"
#include "words/language.h"

namespace quelvo {

// What was being done when a file operation failed, in a person's words
// (UTF-8). detail names the second file or the folder the action concerned,
// for the actions that name one.
std::string ActionWords(FileAction action, Language language, std::string_view detail = {});

// Why it failed, in a person's words (UTF-8). An error of the operating
// system is given in the system's own words, in Chinese as the system or
// else the tool words it.
std::string CauseWords(const FileProblem& problem, Language language);

// The text of an operating system error, as the system gives it (UTF-8).
std::string SystemErrorText(int systemError);
// The same in Simplified Chinese (UTF-8): the
// system's own Chinese text where it has one, else the tool's words for every
// error a person can meet; the number and the system's text for any other.
std::string SystemErrorChineseText(int systemError);

}  // namespace quelvo
