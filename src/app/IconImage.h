#pragma once

#include <vector>

// The window icon's RGBA pixels, scaled down to fit kMaxSide x kMaxSide. X servers refuse an icon
// property of 2048 x 2048, and no desktop shows an icon larger than this.
class IconImage {
public:
    static constexpr int kMaxSide = 256;

    // Takes width x height pixels of 4 bytes (R, G, B, A), rows top down. A larger image is
    // scaled down, keeping its aspect. False, and the icon left empty, when memory runs out.
    bool assign(const unsigned char* rgba, int width, int height);

    int width() const
    {
        return w;
    }
    int height() const
    {
        return h;
    }
    // Non-const for GLFWimage, which takes a plain pointer.
    unsigned char* pixels()
    {
        return data.data();
    }

private:
    int w = 0;
    int h = 0;
    std::vector<unsigned char> data;
};
