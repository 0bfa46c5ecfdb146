#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"

namespace quelvo {

// The languages the tool speaks to people in.
enum class Language { English, Chinese };

// What was being done when a file operation failed, in a person's words
// (UTF-8). detail names the second file or the folder the action concerned,
// for the actions that name one.
std::string ActionWords(FileAction action, Language language, std::string_view detail = {});

// Why it failed, in a person's words (UTF-8). An error of the operating
// system is given in the system's own words.
std::string CauseWords(const FileProblem& problem, Language language);

// What a person should know of an edit that succeeded although a step after
// the archive was replaced failed, one note a line (UTF-8): that the change
// may not survive a power failure, and where the archive as it was waits
// when Korvel.res.bak could not take it.
std::vector<std::string> LateStepNotes(const EditNotes& notes, Language language);

}  // namespace quelvo
