#pragma once

#include <string>
#include <string_view>

#include "engine/file_error.h"

namespace quelvo {

// The languages the tool speaks to people in.
enum class Language { English, Chinese };

// What was being done when a file operation failed, in a person's words
// (UTF-8). detail names the second file or the folder the action concerned,
// for the actions that name one.
std::string ActionWords(FileAction action, Language language, std::string_view detail = {});

// Why it failed, in a person's words (UTF-8). An error of the operating
// system is given in the system's own words, in Chinese as the system or
// else the tool words it.
std::string CauseWords(const FileProblem& problem, Language language);

}  // namespace quelvo
