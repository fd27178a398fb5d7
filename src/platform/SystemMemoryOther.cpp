// The memory a load may use, where the system tells nothing of it.

#include "SystemMemory.h"

std::size_t memoryAvailableForLoad()
{
    return kNoMemoryLimit;
}
