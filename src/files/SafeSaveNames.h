#pragma once

#include <string>

// The names of the new files a safe save writes beside the file they are to replace, the same on
// every platform: ".name.velkor-XXXXXX", hidden and plainly the editor's, so that a later save
// tells its own leftovers from another program's temporary files (rsync's are ".name.XXXXXX").
// Names are bytes on POSIX and UTF-16 on Windows; a long name is cut at a character boundary so
// that the temporary one still fits.

// How many random names a save tries before it gives up.
constexpr int kTemporaryNameAttempts = 100;

// ".name.velkor-", for the file `name`.
std::string temporaryPrefix(const std::string& name);
std::wstring temporaryPrefix(const std::wstring& name);
// The prefix and six random letters.
std::string temporaryName(const std::string& prefix);
std::wstring temporaryName(const std::wstring& prefix);
// Whether `candidate` is a name temporaryName could give after `prefix`.
bool isTemporaryName(const std::string& candidate, const std::string& prefix);
bool isTemporaryName(const std::wstring& candidate, const std::wstring& prefix);
