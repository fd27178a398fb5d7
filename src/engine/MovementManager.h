#pragma once

// Moves a 2-D position by a step and reports where it ended up.
class MovementManager {
public:
    void updatePosition(float& x, float& y, float& dx, float& dy);
};
