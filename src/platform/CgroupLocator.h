#pragma once

#include <string>
#include <vector>

// Where this process's memory cgroup is (Linux): in each cgroup hierarchy that can limit memory
// (cgroup v2's, or a v1 hierarchy with the memory controller), the folder that shows the
// process's cgroup, from /proc/self/cgroup and /proc/self/mountinfo.
struct MemoryCgroupFolder {
    bool v2;
    // The process's cgroup.
    std::string folder;
    // The top of the mount that shows it: its ancestors up to there can be read too.
    std::string top;
};

// One for each such hierarchy that a mount shows; none where nothing is mounted.
std::vector<MemoryCgroupFolder> memoryCgroupFolders();
