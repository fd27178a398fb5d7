// The least a program with the editor's window and GUI set-up does: the same
// window, context, GUI context and backends and clear colour, and one empty
// GUI window. The yardstick for the editor's start-up time and memory. With
// --clear-only, the window and context alone, cleared: what any program
// drawing with OpenGL on this driver cannot go below.

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

#include <cstring>

namespace {

// Frames drawn back to back at the start, the GUI's window appearing in the second; after them
// one a window system event, so that the picture stays still for those who measure it.
constexpr int kFramesAtStart = 3;

void clear(GLFWwindow* window)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

int main(int argc, char** argv)
{
    const bool clearOnly = argc > 1 && std::strcmp(argv[1], "--clear-only") == 0;
    if (!glfwInit())
        return -1;
    // The editor's buffers.
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Minimal", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);

    if (!clearOnly) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 130");
    }

    for (int frame = 0; !glfwWindowShouldClose(window); ++frame) {
        if (frame < kFramesAtStart)
            glfwPollEvents();
        else
            glfwWaitEvents();
        if (clearOnly) {
            clear(window);
            glfwSwapBuffers(window);
            continue;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("Minimal");
        ImGui::End();
        ImGui::Render();
        clear(window);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }

    if (!clearOnly) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
