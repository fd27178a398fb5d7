// The memory a load may use, on Windows: the physical memory available.

#include "SystemMemory.h"

#include <windows.h>

#include <algorithm>

std::size_t memoryAvailableForLoad()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return static_cast<std::size_t>(
            std::min<unsigned long long>(status.ullAvailPhys, kNoMemoryLimit));
    return kNoMemoryLimit;
}
