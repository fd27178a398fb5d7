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
    // As much of a copy as `file` holds, into `copy`, whose fields keep what they held where the
    // file cannot give them: false for a file that is no copy of this kind at all (another
    // program's, or a later editor's format). `damage` says what is wrong with a copy that is not
    // whole ("this copy is cut short after 12,288 of 16,001 bytes"), empty for a whole one; the
    // document's bytes are those up to the damage, all that follow the header where its length
    // is less than they are.
    static bool read(const std::string& file, RecoveryCopy& copy, std::string& damage);

    // The file's name without its folder, "a new document" for none: as the question that offers
    // the copy names it.
    std::string documentName() const;
    // The document's size: "1 byte", "16,001 bytes".
    std::string sizeText() const;
    // When the copy was taken, in local time: "2026-12-20 14:02", or "2026-12-20 14:02:33".
    std::string localTime(bool withSeconds = false) const;
};
