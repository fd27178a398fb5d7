/*
 * Checks that a position moves by a step and that the new position is reported on standard output.
 * Each test points std::cout at a string stream just for the call and puts the old buffer back
 * before checking, so test output stays out of the captured text. Coordinates are compared
 * exactly, while the report rounds to the stream's default six significant digits.
 */
#include "MovementManager.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

struct Case {
    float x, y, dx, dy;
    float expectedX, expectedY;
    const char* expectedLine;
};

const Case kCases[] = {
    {1.0f, 2.0f, 0.5f, -1.0f, 1.5f, 1.0f, "Updated position to (1.5, 1)\n"},
    {3.0f, -4.0f, 0.0f, 0.0f, 3.0f, -4.0f, "Updated position to (3, -4)\n"},
    {1234567.0f, 0.0f, 0.0f, 0.0f, 1234567.0f, 0.0f, "Updated position to (1.23457e+06, 0)\n"},
    {0.1f, 0.0f, 0.2f, 0.0f, 0.1f + 0.2f, 0.0f, "Updated position to (0.3, 0)\n"},
    {-2.5f, 0.0f, -0.25f, 1e-7f, -2.75f, 1e-7f, "Updated position to (-2.75, 1e-07)\n"},
    {0.0f, 0.0f, 100000.0f, 1000000.0f, 100000.0f, 1000000.0f,
     "Updated position to (100000, 1e+06)\n"},
    // Single-precision addition: 16777216 + 1 rounds back in float, not in double.
    {16777216.0f, 0.0f, 1.0f, 0.0f, 16777216.0f, 0.0f, "Updated position to (1.67772e+07, 0)\n"},
};

} // namespace

TEST(MovementManager, MovesByTheStepAndReports)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expectedLine);
        float x = c.x, y = c.y, dx = c.dx, dy = c.dy;
        std::ostringstream captured;
        // Has to be undone before `captured` is destroyed, or std::cout would be left writing into
        // a dead buffer.
        std::streambuf* original = std::cout.rdbuf(captured.rdbuf());
        MovementManager().updatePosition(x, y, dx, dy);
        std::cout.rdbuf(original);

        EXPECT_EQ(captured.str(), c.expectedLine);
        EXPECT_EQ(x, c.expectedX);
        EXPECT_EQ(y, c.expectedY);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(MovementManager, AliasedArgumentsUseTheUpdatedX)
{
    // The step is read through its reference, so passing x as its own step doubles it.
    float x = 2.0f, y = 1.0f;
    std::ostringstream captured;
    std::streambuf* original = std::cout.rdbuf(captured.rdbuf());
    // x becomes 2 + 2 = 4 first, then y adds that new 4 to its 1; the old x would give 3.
    MovementManager().updatePosition(x, y, x, x);
    std::cout.rdbuf(original);
    EXPECT_EQ(captured.str(), "Updated position to (4, 5)\n");
}
