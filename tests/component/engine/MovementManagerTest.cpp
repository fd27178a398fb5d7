// The position updater: the new position and its console line.

#include "MovementManager.h"

#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <iostream>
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
    // At 2^24 a step of 1 is below float resolution: x keeps its value.
    {16777216.0f, 0.0f, 1.0f, 0.0f, 16777216.0f, 0.0f, "Updated position to (1.67772e+07, 0)\n"},
};

// Moves and returns what reached standard output, which must have been flushed at once.
std::string move(float& x, float& y, float& dx, float& dy)
{
    StreamCapture out(std::cout);
    MovementManager().updatePosition(x, y, dx, dy);
    EXPECT_EQ(out.unflushed(), "") << "left unflushed";
    return out.take();
}

} // namespace

TEST(MovementManager, MovesByTheStepAndReports)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expectedLine);
        float x = c.x, y = c.y, dx = c.dx, dy = c.dy;
        EXPECT_EQ(move(x, y, dx, dy), c.expectedLine);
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
    EXPECT_EQ(move(x, y, x, x), "Updated position to (4, 5)\n");
}
