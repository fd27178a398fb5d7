// VelkorGameEngine: the editor shell's entry point and frame loop.

#include "Clipboard.h"
#include "CodeEditor.h"
#include "ConsoleBuffer.h"
#include "DisplayScale.h"
#include "EditorFrame.h"
#include "FallbackFonts.h"
#include "FileManager.h"
#include "FramePacer.h"
#include "FramePresenter.h"
#include "IconFile.h"
#include "IconImage.h"
#include "OpenGLSupport.h"
#include "RasterizerThreads.h"
#include "SceneManager.h"
#include "StartupFailure.h"
#include "StartupMemory.h"
#include "StopRequest.h"
#include "WindowSystem.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h> // pulls in the system OpenGL header
#include <stb_image.h>

#include <climits>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>

static void setWindowIcon(GLFWwindow* window)
{
    // Wayland shows the icon of the desktop entry the app id names, not one the program gives.
    if (!WindowSystem::takesWindowIcon())
        return;
    // Read as any file the editor loads, so that a pipe or a device in its place cannot hold up
    // the start; the installed icon where the working directory has none.
    std::string file;
    const bool read = !readIconFile(file) && file.size() <= INT_MAX;
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    unsigned char* decoded =
        read ? stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()),
                                     static_cast<int>(file.size()), &width, &height,
                                     &channelsInFile, 4)
             : nullptr;
    IconImage icon;
    const bool fitted = decoded != nullptr && icon.assign(decoded, width, height);
    stbi_image_free(decoded);
    if (!fitted) {
        std::cerr << "Failed to load window icon!" << std::endl;
        return;
    }
    const GLFWimage image{icon.width(), icon.height(), icon.pixels()};
    glfwGetError(nullptr); // only this call's error counts
    glfwSetWindowIcon(window, 1, &image);
    if (glfwGetError(nullptr) != GLFW_NO_ERROR)
        std::cerr << "Failed to load window icon!" << std::endl;
}

int main(int, char**)
{
    // A console line that cannot be written is dropped; the editor goes on.
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A logout, a closed terminal, Ctrl+C: the unsaved work is kept and the editor ends as a
    // close ends it.
    listenForStopRequests();
    ConsoleBuffer out(std::cout, 1);
    ConsoleBuffer err(std::cerr, 2);

    // Setup: window and OpenGL context
    WindowSystem::choose();
    if (!glfwInit()) {
        reportStartupFailure("Failed to initialize GLFW", glfwInitFailureReason());
        return -1;
    }

    WindowSystem::hintWindow();
    GLFWwindow* window = nullptr;
    {
        const RasterizerThreads rasterizerThreads;
        window = glfwCreateWindow(1280, 720, "VelkorGameEngine", nullptr, nullptr);
    }
    if (window == nullptr) {
        reportStartupFailure("Failed to create GLFW window", takeGlfwError());
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    // An OpenGL too old for the renderer would fail only when the first frame is drawn.
    const OpenGLSupport openGL;
    if (!openGL.usable()) {
        reportStartupFailure("Failed to initialize OpenGL renderer", openGL.reason());
        glfwDestroyWindow(window);
        glfwTerminate();
        return -1;
    }
#ifndef VELKOR_CONTINUOUS_LOOP
    WindowSystem::paceSwaps();
#endif

    setWindowIcon(window);

    // Setup: Dear ImGui context and its platform and renderer backends
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Every control within reach of the keyboard alone: Tab, the arrows, Enter and Space, and
    // Ctrl+Tab from panel to panel.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // At the window's content scale, as large as the rest of the desktop
    DisplayScale displayScale(window);
    // Dear ImGui's own font, and the system's fonts behind it for every other character
    FallbackFonts fallbackFonts;
    fallbackFonts.addTo(*ImGui::GetIO().Fonts, displayScale.atlasScale());
    // Before the backend, whose callbacks then pass every event on to the pacer's
    FramePacer framePacer(window);
    FramePresenter framePresenter(window, ImVec4(0.1f, 0.1f, 0.1f, 1.0f));
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    Clipboard::followCopies();
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        std::cerr << "Failed to initialize OpenGL renderer" << std::endl;
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return -1;
    }

    // Setup: the application's components
    SceneManager sceneManager;
    FileManager fileManager;
    CodeEditor codeEditor;
    // Made before the editor, the fonts outlive it.
    codeEditor.noteShownTextWith(
        [&fallbackFonts](const std::string& text) { fallbackFonts.noteText(text); });
    codeEditor.offerRecoveryCopies();
    // A long load or save that ends while the loop waits for events is drawn at once.
    codeEditor.wakeWhenFileWorkEnds([] { glfwPostEmptyEvent(); });
    keepWorkWhenTheSessionEnds(window, [&codeEditor] {
        codeEditor.keepUnsavedWork();
        ImGui::SaveIniSettingsToDisk(ImGui::GetIO().IniFilename);
    });

    const auto buildFrame = [&] {
        if (displayScale.prepareFrame()) {
            fallbackFonts.rescale(displayScale.atlasScale());
            framePresenter.invalidate();
        }
        fallbackFonts.prepareFrame();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        renderEditorFrame(fileManager, codeEditor);
    };
    // Dear ImGui measures a window in the frame it first appears in and draws it from the next
    // one on: that frame would show the bare background, so it is built and not drawn, and the
    // first frame shown has the panels.
    buildFrame();
    ImGui::EndFrame();

    // Main loop: a close request waits for the editor, which asks first about unsaved changes.
    // Whatever happens outside it wakes it when it waits for events.
    std::optional<StopRequestWake> stopRequestWake;
    stopRequestWake.emplace();
    bool firstFrameDrawn = false;
    for (;;) {
        if (stopRequested()) {
            codeEditor.keepUnsavedWork();
            break;
        }
        if (glfwWindowShouldClose(window)) {
            glfwSetWindowShouldClose(window, GLFW_FALSE);
            codeEditor.requestClose();
        }
        if (codeEditor.readyToClose())
            break;
#ifndef VELKOR_CONTINUOUS_LOOP
        // Events; while nothing changes the loop waits for them, and comes round without a frame
        framePacer.drawBy(glfwGetTime() + codeEditor.nextFrameIn());
        if (!framePacer.waitForFrame()) {
            if (framePacer.drawingPaused())
                codeEditor.keepUnsavedWorkUndrawn();
            continue;
        }
#else
        glfwPollEvents();            // the benchmarks' yardstick: a loop that never waits
#endif

        buildFrame();

        // Rendering: what changed since the last frame, if anything
        ImGui::Render();
#ifndef VELKOR_CONTINUOUS_LOOP
        if (framePacer.takePixelsLost())
            framePresenter.invalidate();
#else
        framePresenter.invalidate(); // the yardstick draws every frame whole
#endif
        framePresenter.present(*ImGui::GetDrawData());
        framePacer.frameDrawn();
        if (!firstFrameDrawn) {
            firstFrameDrawn = true;
            StartupMemory::release(); // the GUI's shaders are built by now
        }
    }

    // Cleanup, in reverse order of setup; the components go when main returns
    stopRequestWake.reset();
    codeEditor.wakeWhenFileWorkEnds({});
    Clipboard::handOver();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();

    glfwDestroyWindow(window);
    glfwTerminate();

    return 0;
}
