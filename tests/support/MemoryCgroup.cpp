#include "MemoryCgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// This process's memory cgroup as a folder: from /proc/self/cgroup, the path in the hierarchy
// that holds the memory controller (cgroup v1's "N:...memory...:/path", else v2's "0::/path");
// from /proc/self/mountinfo, where that hierarchy is mounted.
bool ownCgroup(std::string& folder, bool& v2, std::string& reason)
{
    std::string v1Path;
    std::string v2Path;
    std::ifstream cgroups("/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);) {
        const std::size_t a = line.find(':');
        const std::size_t b = line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
        if (controllers.find(",memory,") != std::string::npos)
            v1Path = line.substr(b + 1);
        else if (line.compare(0, b + 1, "0::") == 0)
            v2Path = line.substr(b + 1);
    }
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::vector<std::string> all;
        for (std::string field; fields >> field;)
            all.push_back(field);
        std::size_t dash = 0;
        while (dash < all.size() && all[dash] != "-")
            ++dash;
        if (dash < 5 || dash + 3 >= all.size() || all[3] != "/")
            continue; // a mount of part of a hierarchy is not worth the trouble here
        const std::string& type = all[dash + 1];
        const bool memory = ("," + all[dash + 3] + ",").find(",memory,") != std::string::npos;
        if (type == "cgroup" && memory && !v1Path.empty()) {
            folder = all[4] + v1Path;
            v2 = false;
            return true;
        }
        if (type == "cgroup2" && !v2Path.empty() && v1Path.empty()) {
            folder = all[4] + v2Path;
            v2 = true;
            return true;
        }
    }
    reason = "no memory cgroup hierarchy is mounted for this process";
    return false;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

} // namespace

std::uintmax_t statusBytes(const std::string& figure)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        std::uintmax_t kib = 0;
        if (key == figure && status >> kib)
            return kib * 1024;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

MemoryCgroup::MemoryCgroup(const MemoryCgroup* parent)
{
    std::string base;
    if (parent) {
        base = parent->folder;
        v2 = parent->v2;
    } else if (!ownCgroup(base, v2, reason)) {
        return;
    }
    static std::atomic<int> count{0};
    const std::string name =
        base + "/velkor-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    if (::mkdir(name.c_str(), 0755) != 0) {
        reason = "cannot make a cgroup in " + base + ": " + std::strerror(errno);
        return;
    }
    // In v2 a child has memory files only where its parent hands the controller down.
    struct stat info;
    if (::stat((name + (v2 ? "/memory.max" : "/memory.limit_in_bytes")).c_str(), &info) != 0) {
        reason = "the memory controller is not enabled for the cgroups below " + base;
        ::rmdir(name.c_str());
        return;
    }
    folder = name;
}

MemoryCgroup::~MemoryCgroup()
{
    if (folder.empty())
        return;
    // A process just reaped may still be leaving the cgroup.
    for (int attempt = 0; attempt < 100 && ::rmdir(folder.c_str()) != 0 && errno == EBUSY;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool MemoryCgroup::add(pid_t pid) const
{
    return writeText(folder + "/cgroup.procs", std::to_string(pid));
}

bool MemoryCgroup::usage(unsigned long long& bytes) const
{
    std::ifstream file(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    return static_cast<bool>(file >> bytes);
}

bool MemoryCgroup::limit(unsigned long long bytes) const
{
    return writeText(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"),
                     std::to_string(bytes));
}

bool MemoryCgroup::limitToUsagePlus(unsigned long long room) const
{
    unsigned long long used = 0;
    return usage(used) && limit(used + room);
}
