#pragma once

#include <cstddef>
#include <limits>

// How many more bytes this process may take for a load without being refused or killed: the
// least of what the machine has available, the room left under the process's memory cgroup
// and its ancestors, and the room left under its address-space and data limits. kNoMemoryLimit
// when nothing can be told.
std::size_t memoryAvailableForLoad();

// No limit at all: the largest size there is.
constexpr std::size_t kNoMemoryLimit = std::numeric_limits<std::size_t>::max();
