#pragma once

struct GLFWwindow;

// What the platform lets a frame do with the window's back buffer beyond a swap: tell how many
// swaps ago it held the picture it holds (GLX_EXT_buffer_age), or put a part of it on the screen
// and keep it as it is (GLX_MESA_copy_sub_buffer), so that only what changed need be drawn. One
// unit for each platform, chosen by CMake; where neither is offered every frame is drawn whole.
class BackBuffer {
public:
    explicit BackBuffer(GLFWwindow* window);

    // Before a frame is drawn: 1 when the back buffer holds the last frame swapped, 2 the one
    // before it, and so on; 0 when that is not known.
    int age() const;
    // Whether showPart works here: then the back buffer always holds the last frame shown.
    bool showsParts() const
    {
        return copySubBuffer != nullptr;
    }
    // Puts the back buffer's pixels in the rectangle (GL's window coordinates: x, y from the
    // bottom left) on the screen, keeping them in the back buffer.
    void showPart(int x, int y, int width, int height) const;

private:
    GLFWwindow* window;
    bool ageKnown = false;
    // glXCopySubBufferMESA, kept as what glXGetProcAddress gives.
    void (*copySubBuffer)() = nullptr;
};
