#pragma once

#include <string>
#include <system_error>

class FileProgress;

// Reads the whole file at `path` (UTF-8, as the editor's path field holds it) into `bytes`, never
// holding more than the memory a load may use: a file larger than that fails like an unreadable
// one. What tells no size of its own (a device, a pipe, a /proc file) is read to at most
// kMostOfAnUnsizedFile, and one that goes on past that fails at once (StreamError::endless).
// Nothing the path names makes it wait on another program: a pipe that no program writes to fails
// at once (StreamError::noWriter), and a pipe or a device that stays silent for about a second
// fails then. On failure `bytes` is left as it was and the error says why, in the system's own
// words where the system gave one.
//
// With `progress`, the read tells how far it has come as it goes, and ends at the next slice once
// the progress is cancelled (std::errc::operation_canceled).
std::error_code readWholeFile(const std::string& path, std::string& bytes,
                              FileProgress* progress = nullptr);
