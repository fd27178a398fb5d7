// Test support: a memory cgroup of a test's own.

#include "MemoryCgroup.h"
#include "CgroupLocator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// This process's memory cgroup as a folder: in a v1 hierarchy with the memory controller where
// there is one (cgroup v2's then has none), else in cgroup v2's.
bool ownCgroup(std::string& folder, bool& v2, std::string& reason)
{
    const std::vector<MemoryCgroupFolder> located = memoryCgroupFolders();
    if (located.empty()) {
        reason = "no memory cgroup hierarchy is mounted for this process";
        return false;
    }
    const auto v1 =
        std::find_if(located.begin(), located.end(), [](const auto& at) { return !at.v2; });
    const MemoryCgroupFolder& at = v1 != located.end() ? *v1 : located.front();
    folder = at.folder;
    v2 = at.v2;
    return true;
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
