# Fails unless BINARY carries the version strings of the Dear ImGui and GLFW it
# was configured with: proof that it was linked against the sources it names.
# Usage: cmake -DBINARY=<program> -DIMGUI_VERSION=<version> -DGLFW_VERSION=<version>
#          -P CheckLinkedVersions.cmake
file(STRINGS "${BINARY}" imgui_strings REGEX "^${IMGUI_VERSION}$")
if(NOT imgui_strings)
  message(FATAL_ERROR "${BINARY} does not hold the Dear ImGui version string ${IMGUI_VERSION}")
endif()
# GLFW names its version and then its back ends; Wayland and X11 among the window systems.
file(STRINGS "${BINARY}" glfw_strings REGEX "^${GLFW_VERSION} [A-Za-z0-9 ]+$")
if(NOT glfw_strings)
  message(FATAL_ERROR "${BINARY} does not hold the GLFW version string ${GLFW_VERSION}")
endif()
if(NOT glfw_strings MATCHES " X11 " OR NOT glfw_strings MATCHES " Wayland ")
  message(FATAL_ERROR "GLFW is not built for both X11 and Wayland: ${glfw_strings}")
endif()
message(STATUS "Dear ImGui ${imgui_strings}; GLFW ${glfw_strings}")
