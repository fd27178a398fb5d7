// RasterizerThreads: the count for a screen, alike on every platform.

#include "RasterizerThreads.h"

long RasterizerThreads::forScreen(long pixels)
{
    return pixels <= 0 ? 0 : (pixels - 1) / kPixelsPerThread;
}
