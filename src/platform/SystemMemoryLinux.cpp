// The memory a load may use, on Linux: what the machine has available, and the room under the
// process's memory cgroups and its resource limits.

#include "SystemMemory.h"

#include "CgroupLocator.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::size_t bounded(unsigned long long bytes)
{
    return static_cast<std::size_t>(std::min<unsigned long long>(bytes, kNoMemoryLimit));
}

// The room left under a limit; none when there is no limit.
std::size_t roomUnder(unsigned long long limit, unsigned long long used)
{
    return limit > used ? bounded(limit - used) : 0;
}

// A file's first line, as a number; false for "max", or anything else that is not one.
bool readNumber(const std::string& path, unsigned long long& number)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    number = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// The number after `key` in a file of "key value [unit]" lines (/proc/meminfo,
// /proc/self/status, a cgroup's memory.stat).
bool readField(const std::string& path, const std::string& key, unsigned long long& value)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name && name == key)
            return static_cast<bool>(fields >> value);
    }
    return false;
}

std::size_t machineRoom()
{
    unsigned long long kib = 0;
    if (!readField("/proc/meminfo", "MemAvailable:", kib))
        return kNoMemoryLimit;
    return bounded(std::min<unsigned long long>(kib, kNoMemoryLimit / 1024) * 1024);
}

// `resource`'s soft limit less what counts against it, from /proc/self/status.
std::size_t rlimitRoom(int resource, const char* statusKey)
{
    rlimit limit;
    unsigned long long kib = 0;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        !readField("/proc/self/status", statusKey, kib))
        return kNoMemoryLimit;
    return roomUnder(limit.rlim_cur, kib * 1024);
}

// v2 writes "max" for no limit; v1 a number near 2^63.
constexpr unsigned long long kUnlimited = 1ull << 62;

// The least of `room` and the room under one cgroup's own limit. Its usage counts page cache,
// of which the inactive part is what the kernel gives back first when the limit is near, as
// MemAvailable counts it; that is read only where it could matter.
std::size_t cgroupRoom(const std::string& folder, bool v2, std::size_t room)
{
    unsigned long long limit = 0;
    unsigned long long usage = 0;
    if (!readNumber(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"), limit) ||
        limit >= kUnlimited ||
        !readNumber(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), usage) ||
        roomUnder(limit, usage) >= room)
        return room;
    unsigned long long cache = 0;
    if (readField(folder + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file", cache))
        usage -= std::min(usage, cache);
    return std::min(room, roomUnder(limit, usage));
}

// The least room over the process's cgroup and its ancestors, in each hierarchy.
std::size_t cgroupsRoom()
{
    std::size_t room = kNoMemoryLimit;
    for (const MemoryCgroupFolder& hierarchy : memoryCgroupFolders()) {
        for (std::string at = hierarchy.folder;; at.erase(at.rfind('/'))) {
            room = cgroupRoom(at, hierarchy.v2, room);
            if (at.size() <= hierarchy.top.size())
                break;
        }
    }
    return room;
}

} // namespace

std::size_t memoryAvailableForLoad()
{
    return std::min({machineRoom(), cgroupsRoom(), rlimitRoom(RLIMIT_AS, "VmSize:"),
                     rlimitRoom(RLIMIT_DATA, "VmData:")});
}
