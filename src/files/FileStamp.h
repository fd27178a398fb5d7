#pragma once

#include <cstdint>
#include <string>

// What the file system tells of a file without reading it: enough to see that another program
// has written it, or put another file in its place, since the stamp was taken.
class FileStamp {
public:
    // The file at `path` (UTF-8), through symbolic links. A file that cannot be found, or whose
    // details cannot be read, gives a stamp that does not exist.
    static FileStamp of(const std::string& path);

    bool exists() const
    {
        return found;
    }
    // Only a regular file's stamp says when its bytes change: a device or a pipe has none of its
    // own to compare.
    bool regularFile() const
    {
        return regular;
    }
    bool directory() const
    {
        return folder;
    }

    // The same file, by its identity (device and inode, or volume and file index), unchanged in
    // size and modification time.
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const
    {
        return !(*this == other);
    }

    // The stamp as one line of text, for a file that keeps it across runs, and back. A record
    // that is not one gives false and leaves `stamp` as it was.
    std::string record() const;
    static bool fromRecord(const std::string& text, FileStamp& stamp);

private:
    bool found = false;
    bool regular = false;
    bool folder = false;
    std::uint64_t size = 0;
    // Nanoseconds since the epoch on POSIX; 100-nanosecond ticks since 1601 on Windows.
    std::int64_t modified = 0;
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
};
