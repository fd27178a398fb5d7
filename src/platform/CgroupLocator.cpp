// Where this process's memory cgroup is, from /proc (Linux).

#include "CgroupLocator.h"

#include <fstream>
#include <sstream>

namespace {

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

} // namespace

std::vector<MemoryCgroupFolder> memoryCgroupFolders()
{
    std::vector<MemoryHierarchy> hierarchies = memoryHierarchies();
    std::vector<MemoryCgroupFolder> located;
    if (hierarchies.empty())
        return located;
    findFolders(hierarchies);
    for (const MemoryHierarchy& hierarchy : hierarchies)
        if (!hierarchy.folder.empty())
            located.push_back({hierarchy.v2, hierarchy.folder, hierarchy.top});
    return located;
}
