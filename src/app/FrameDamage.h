#pragma once

#include "ImGuiVersion.h"

#include <cstdint>
#include <vector>

// What a frame's draw data changes of the picture the frame before it drew: nothing, a rectangle,
// or all of it. A triangle is the unit of comparison, by its three vertices (position, texture
// coordinates, colour): the rectangle holds every triangle drawn in one frame and not in the
// other, so that drawing all of the new frame clipped to it gives the same pixels as drawing the
// whole frame. The same triangles drawn in another order, other windows or other draw commands
// count as a change of everything they cover.
class FrameDamage {
public:
    enum class Extent { None, Part, Whole };
    struct Change {
        Extent extent = Extent::Whole;
        // In the draw data's coordinates, as its clip rectangles are (x1, y1, x2, y2); for Part.
        ImVec4 rect;
    };

    // Compares `frame` with the frame compared before it, which it then replaces.
    Change compare(const ImDrawData& frame);
    // The picture on screen may not be the last frame's: the next frame changes all of it.
    void forget();

private:
    struct Command {
        ImVec4 clipRect;
        ImGuiVersion::Texture texture;
        // Each triangle's hash and bounds, in drawing order.
        std::vector<std::uint64_t> triangles;
        std::vector<ImVec4> bounds;
    };
    struct List {
        const ImDrawList* list = nullptr;
        std::vector<Command> commands;
    };

    bool known = false;
    ImVec2 displayPos;
    ImVec2 displaySize;
    ImVec2 framebufferScale;
    std::vector<List> lists;
    // Kept from frame to frame for their capacity.
    std::vector<List> spare;
    std::vector<std::uint64_t> vertexHashes;
};
