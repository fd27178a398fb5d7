#pragma once

#include "FileStamp.h"

#include <cstdint>
#include <string>

// What a recovery copy holds of a document with unsaved changes: its bytes as Save would write
// them, the absolute path of the file it came from (empty for none), when the copy was taken
// (seconds since the epoch) and what the editor knew of that file on disk.
class RecoveryCopy {
public:
    std::string bytes;
    std::string path;
    std::int64_t time = 0;
    FileStamp stamp;

    // The copy as a file holds it, and back: false for anything else, leaving `copy` as it was.
    std::string encode() const;
    static bool decode(const std::string& file, RecoveryCopy& copy);

    // The file's name without its folder, for the question that offers the copy.
    std::string documentName() const;
    // When the copy was taken, in local time: "2026-12-20 14:02".
    std::string localTime() const;
};
