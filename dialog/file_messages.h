#pragma once

#include <filesystem>
#include <string>

#include "engine/file_error.h"
#include "engine/file_layer.h"

namespace quelvo {

// A file error as the window shows it, in Chinese: what could not be done,
// the file, and why.
std::u16string FileErrorMessage(const FileError& error);

// What the window says when the archive cannot be opened: that the tool
// belongs beside Korvel.res when there is none; else the file, why it cannot
// be read and, when another program holds it, what to do.
std::u16string ArchiveNotOpenedMessage(const std::filesystem::path& archive, const FileProblem& problem);

// What a person should know about an edit that succeeded; empty when there
// is nothing.
std::u16string EditNotesMessage(const EditNotes& notes);

}  // namespace quelvo
