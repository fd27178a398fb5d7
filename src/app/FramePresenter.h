#pragma once

#include "BackBuffer.h"
#include "FrameDamage.h"

#include <imgui.h>

#include <array>

struct GLFWwindow;

// Puts each frame on the screen for the least work that gives the same pixels as drawing it
// whole: a frame is drawn clipped to what it changes where the back buffer still holds a recent
// frame, and whole where it does not. Where the platform can show a part of the back buffer,
// only that part is shown, a frame that changes nothing is not drawn, and the buffers are
// swapped only when the window's pixels were lost (then the frame after is drawn whole and
// shown); elsewhere they are swapped once a frame, a frame that changes nothing drawing only
// what the back buffer lacks of it.
class FramePresenter {
public:
    FramePresenter(GLFWwindow* window, const ImVec4& clearColor);

    // The window's pixels may be lost (uncovered, resized, shown again): the next frame is drawn
    // whole and swapped.
    void invalidate()
    {
        damage.forget();
        screenLost = true;
    }
    // After ImGui::Render(). The draw data's clip rectangles may be narrowed.
    void present(ImDrawData& frame);

private:
    // A rectangle of framebuffer pixels, x1 and y1 past its end, with y growing down.
    struct Box {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
    };
    static constexpr int kFramesKept = 4;

    void clipTo(ImDrawData& frame, const Box& box, int framebufferHeight) const;
    void cullTo(ImDrawData& frame, const Box& box);

    GLFWwindow* window;
    ImVec4 clearColor;
    FrameDamage damage;
    BackBuffer backBuffer;
    // With parts shown: the screen, or the back buffer's size, may not be the last frame's.
    bool screenLost = true;
    // What each of the last frames swapped changed, the newest first.
    std::array<Box, kFramesKept> recent{};
    int recentCount = 0;
    // What cullTo builds each list's draw in, kept from frame to frame for their capacity.
    ImVector<ImDrawCmd> keptCommands;
    ImVector<ImDrawIdx> keptIndices;
    ImVector<ImDrawVert> keptVertices;
};
