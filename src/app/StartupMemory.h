#pragma once

// What the start leaves in memory that the running editor no longer needs: the driver's shader
// compiler, once the GUI's shaders are built, and the heap's pages freed since.
class StartupMemory {
public:
    // Once, after the first frame is drawn, with the window's OpenGL context current.
    static void release();
};
