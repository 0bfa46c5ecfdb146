#pragma once

// Paths past MAX_PATH. A game folder may lie deep (a long user name, a mod
// manager's folders, Chinese names of a few words each); Windows takes such
// a path only in its "\\?\" form, which it hands to the file system as it
// is: absolute, every separator a backslash, no "." or "..". The file layer
// keeps plain paths for people and turns them into that form where they are
// too long, at the moment it calls the system.
#include <string>
#include <string_view>

namespace quelvo {

// path as the system takes it: unchanged when short enough, else absolute
// in the "\\?\" form ("\\?\UNC\server\share\..." for a network path).
std::wstring SystemPath(std::wstring_view path);

// path made absolute against the current folder, "." and ".." taken out,
// one backslash between names; empty when the system cannot.
std::wstring AbsolutePath(std::wstring_view path);

// path without the "\\?\" prefix that Windows puts before the paths it
// gives back (GetFinalPathNameByHandleW), as a person knows it.
std::wstring PlainPath(std::wstring_view path);

}  // namespace quelvo
