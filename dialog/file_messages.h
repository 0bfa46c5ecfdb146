#pragma once

#include <string>

#include "engine/file_error.h"
#include "engine/file_layer.h"

namespace quelvo {

// A file error as the window shows it, in Chinese: what could not be done,
// the file, and why. Causes the tool names itself are given in Chinese; an
// error of the operating system in the system's own words.
std::u16string FileErrorMessage(const FileError& error);

// What a person should know about an edit that succeeded; empty when there
// is nothing.
std::u16string EditNotesMessage(const EditNotes& notes);

}  // namespace quelvo
