// RasterizerThreads on Windows: the driver's threads are left as it starts them.

#include "RasterizerThreads.h"

RasterizerThreads::RasterizerThreads()
{
    (void)set;
}

RasterizerThreads::~RasterizerThreads() {}
