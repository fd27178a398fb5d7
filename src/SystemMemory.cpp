#include "SystemMemory.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#ifdef __linux__
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#endif

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::size_t bounded(unsigned long long bytes)
{
    return static_cast<std::size_t>(std::min<unsigned long long>(bytes, kNoLimit));
}

#ifdef __linux__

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
        return kNoLimit;
    return bounded(std::min<unsigned long long>(kib, kNoLimit / 1024) * 1024);
}

// `resource`'s soft limit less what counts against it, from /proc/self/status.
std::size_t rlimitRoom(int resource, const char* statusKey)
{
    rlimit limit;
    unsigned long long kib = 0;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        !readField("/proc/self/status", statusKey, kib))
        return kNoLimit;
    return roomUnder(limit.rlim_cur, kib * 1024);
}

// One cgroup hierarchy that can limit memory, and this process's cgroup in it: the path
// /proc/self/cgroup gives, then the folder that shows it and the top of that hierarchy's mount.
struct MemoryHierarchy {
    bool v2;
    std::string cgroup;
    std::string folder;
    std::string top;
};

std::vector<MemoryHierarchy> memoryHierarchies()
{
    std::vector<MemoryHierarchy> found;
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        // "id:controllers:path"; v2's is "0::path", v1's memory one lists "memory".
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers == ",,")
            found.push_back({true, path, {}, {}});
        else if (controllers.find(",memory,") != std::string::npos)
            found.push_back({false, path, {}, {}});
    }
    return found;
}

// Mount points in /proc/self/mountinfo write a space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& text)
{
    const auto octal = [&text](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '7';
    };
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0'));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Finds, in one pass over /proc/self/mountinfo, a mount that shows each hierarchy's cgroup.
void findFolders(std::vector<MemoryHierarchy>& hierarchies)
{
    std::ifstream file("/proc/self/mountinfo");
    std::string line;
    while (std::getline(file, line)) {
        // "id parent dev root mountpoint options [optional...] - fstype source superoptions"
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string type, source, options;
        if (before.size() < 5 || !(fields >> type >> source >> options))
            continue;
        const bool memory = ("," + options + ",").find(",memory,") != std::string::npos;
        for (MemoryHierarchy& hierarchy : hierarchies) {
            if (!hierarchy.folder.empty() ||
                !(hierarchy.v2 ? type == "cgroup2" : type == "cgroup" && memory))
                continue;
            // The mount shows the hierarchy from `root` down; the cgroup must lie below it.
            const std::string root = unescape(before[3]);
            const std::string& path = hierarchy.cgroup;
            const std::size_t shown = root == "/" ? 0 : root.size();
            if (path.compare(0, shown, root, 0, shown) != 0 ||
                (path.size() > shown && path[shown] != '/'))
                continue;
            hierarchy.top = unescape(before[4]);
            hierarchy.folder = hierarchy.top + (path == "/" ? "" : path.substr(shown));
        }
    }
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
    std::vector<MemoryHierarchy> hierarchies = memoryHierarchies();
    if (hierarchies.empty())
        return kNoLimit;
    findFolders(hierarchies);
    std::size_t room = kNoLimit;
    for (const MemoryHierarchy& hierarchy : hierarchies) {
        if (hierarchy.folder.empty())
            continue;
        for (std::string at = hierarchy.folder;; at.erase(at.rfind('/'))) {
            room = cgroupRoom(at, hierarchy.v2, room);
            if (at.size() <= hierarchy.top.size())
                break;
        }
    }
    return room;
}

#endif

} // namespace

std::size_t memoryAvailableForLoad()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return bounded(status.ullAvailPhys);
    return kNoLimit;
#elif defined(__linux__)
    return std::min({machineRoom(), cgroupsRoom(), rlimitRoom(RLIMIT_AS, "VmSize:"),
                     rlimitRoom(RLIMIT_DATA, "VmData:")});
#else
    return kNoLimit;
#endif
}
