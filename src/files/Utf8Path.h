#pragma once

#include <filesystem>
#include <string>

// Paths as the editor holds them, in UTF-8. Windows would read a narrow path in the ANSI code
// page, so every path goes through these on its way to and from the file system.
std::filesystem::path fileSystemPath(const std::string& utf8);
std::string utf8Text(const std::filesystem::path& path);

#ifdef _WIN32
// The path in UTF-16, as the Windows API takes it; false where `utf8` is not UTF-8. There
// fileSystemPath gives an empty path, which names no file.
bool wideText(const std::string& utf8, std::wstring& wide);
#endif
