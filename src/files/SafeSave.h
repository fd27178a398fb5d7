#pragma once

#include <string>
#include <system_error>

class FileProgress;

// Writes `bytes` as the whole file at `path` so that, whatever happens meanwhile, the file holds
// either its old bytes or the new ones: a new file in the same folder, flushed to the disk, then
// put in the old one's place. Symbolic links are followed and kept; a file with other hard links,
// a file in a folder where no new file can be made, and anything that is not a regular file are
// written in place, after the room for them is reserved where the file system can.
//
// `path` is UTF-8, as the editor's path field holds it. Returns the error of the step that failed
// (errno-based std::generic_category on POSIX, GetLastError-based std::system_category on Windows),
// or an empty error_code on success. The error's message() is shown to the user in the panel, so it
// must be the system's own words, e.g. "No space left on device".
//
// Where there is no file yet, `ownerOnly` makes the new one for its owner alone (mode 0600 on
// POSIX, whatever the umask); else it is made as a plain create would make it.
//
// With `progress`, the save tells how far its write has come, and a cancel stops it with
// std::errc::operation_canceled where the old file is still whole: a new file is removed, and a
// write in place, once begun, goes on to its end.
std::error_code saveFileSafely(const std::string& path, const std::string& bytes,
                               FileProgress* progress = nullptr, bool ownerOnly = false);
