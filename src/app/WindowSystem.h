#pragma once

struct GLFWwindow;

// What the editor asks of the desktop's window system, through GLFW, beyond a plain window.
// Where GLFW is built for both, Wayland is taken when WAYLAND_DISPLAY names a compositor, else
// X11 (GLFW by itself would also try Wayland's default socket where a session left one).
class WindowSystem {
public:
    // Before glfwInit.
    static void choose();
    // Before glfwCreateWindow: the window sized in the desktop's own units where the platform
    // measures windows in pixels (X11, Windows), on Wayland the desktop entry's id as the app
    // id, through which the desktop finds the installed icon, and the least depth buffer.
    static void hintWindow();
    // Once the context is current: one buffer swap a display refresh where the driver waits
    // for it. Not on Wayland, where such a swap waits for the compositor's go-ahead, which a
    // hidden window never gets, so that the swap would never return; there the frame loop's own
    // bound alone paces the frames.
    static void paceSwaps();
    // Whether this GLFW is built for Wayland too (GLFW 3.3 as Debian 12 builds it is X11 only).
    static bool waylandBuilt();
    // Whether the window system takes a window icon from the program: Wayland does not, its
    // desktop shows the icon of the desktop entry the app id names.
    static bool takesWindowIcon();
    // The refresh rate, in hertz, of the monitor the window is on, or else of the primary one;
    // 60 where none is known.
    static double refreshRate(GLFWwindow* window);
};
