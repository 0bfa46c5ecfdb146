#pragma once

#include <optional>
#include <string_view>

namespace quelvo {

// Writes UTF-8 text to standard output or standard error, readable wherever
// it goes: a Windows console gets it as UTF-16; a file or a pipe on Windows
// gets it in the code page the console beside it shows (936 on Chinese
// Windows, UTF-8 after chcp 65001), or the system's ANSI code page when there
// is no console; on Linux it stays UTF-8.
void PrintOut(std::string_view text);
void PrintErr(std::string_view text);

// Writes a listing in a form that names its own encoding (JSON in UTF-8, CSV
// in UTF-8 with a byte-order mark) to standard output byte for byte, where
// a program reads it: only a console gets it as text.
void PrintData(std::string_view bytes);

// Flushes standard output; the system's error code when some of what was
// printed to it could not be written (a full disk, a closed pipe), else
// nullopt.
std::optional<int> StandardOutputFailure();

}  // namespace quelvo
