#pragma once

// Test support (Linux): a memory cgroup of a test's own, made below this process's cgroup so that
// every limit above still holds, and removed when destroyed (once no process is left in it).
// Where none can be made, made() is false and whyNot() says why, for the test to skip with.

#include <sys/types.h>

#include <cstdint>
#include <string>

// One of this process's figures in /proc/self/status ("VmSize:", "VmData:"), in bytes; 0 when
// it has none.
std::uintmax_t statusBytes(const std::string& figure);

// The room a test's memory limit leaves above what the process uses when the limit is set.
constexpr std::uintmax_t kSpareMemory = std::uintmax_t{256} << 20;
// Why a load under such a limit is not tested under AddressSanitizer.
constexpr char kAsanQuarantineSkip[] =
    "AddressSanitizer holds freed memory back (its quarantine, 256 MiB by default) beyond what "
    "the load counts, in the room the limit leaves";

class MemoryCgroup {
public:
    // Below this process's memory cgroup, or below `parent`.
    explicit MemoryCgroup(const MemoryCgroup* parent = nullptr);
    ~MemoryCgroup();
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    bool made() const
    {
        return !folder.empty();
    }
    const std::string& whyNot() const
    {
        return reason;
    }

    // Each is false when the cgroup's files refuse it.
    bool add(pid_t pid) const;
    // The limit set at what the cgroup uses now and `room` more.
    bool limitToUsagePlus(unsigned long long room) const;

private:
    bool usage(unsigned long long& bytes) const;
    bool limit(unsigned long long bytes) const;

    std::string folder;
    std::string reason;
    bool v2 = false;
};
