// The progress of a whole file's read or write, as the panel shows it.

#include "FileProgress.h"

#include <algorithm>
#include <cstdio>

namespace {

// Whole bytes, or tenths of a larger unit.
std::string amount(std::uint64_t bytes, double scale)
{
    char text[32];
    if (scale == 1.0)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / scale);
    return text;
}

} // namespace

std::string FileProgress::text() const
{
    const std::uint64_t doneBytes = done.load();
    const std::uint64_t totalBytes = total.load();
    const std::uint64_t larger = std::max(doneBytes, totalBytes);
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    double scale = 1.0;
    while (unit < 4 && static_cast<double>(larger) >= scale * 1024.0) {
        scale *= 1024.0;
        ++unit;
    }
    std::string line = amount(doneBytes, scale);
    if (totalBytes > 0)
        line += " of " + amount(totalBytes, scale);
    return line + " " + kUnits[unit];
}
