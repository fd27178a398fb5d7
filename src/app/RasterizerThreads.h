#pragma once

// Mesa's software rasterizer (llvmpipe) starts one thread per CPU and wakes them all for every
// draw, however small. Most of the editor's frames draw a caret's or a line's rectangle, for
// which waking them costs more than the drawing. Unless the user has set LP_NUM_THREADS, it is
// set while the window's context is made: no rasterizer thread for a screen of up to
// kPixelsPerThread pixels (the drawing is done by the thread that draws), one for each
// kPixelsPerThread beyond, so that a whole frame of a large screen still takes little time.
// Hardware drivers do not read the variable; on Windows nothing is set.
class RasterizerThreads {
public:
    static constexpr long kPixelsPerThread = 2'500'000;

    // After glfwInit, before the window is created.
    RasterizerThreads();
    // Once the window's context is made: the variable is taken back, so that no program the
    // editor starts inherits it.
    ~RasterizerThreads();
    RasterizerThreads(const RasterizerThreads&) = delete;
    RasterizerThreads& operator=(const RasterizerThreads&) = delete;

    // The count for a screen of `pixels`.
    static long forScreen(long pixels);

private:
    bool set = false;
};
