// The position updater: a 2-D position moved by a step, reported on standard output.

#include "MovementManager.h"

#include <iostream>

void MovementManager::updatePosition(float& x, float& y, float& dx, float& dy)
{
    x += dx;
    y += dy;
    std::cout << "Updated position to (" << x << ", " << y << ")" << std::endl;
}
