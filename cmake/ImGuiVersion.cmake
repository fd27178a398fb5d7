# velkor_require_imgui_version(IMGUI_H): stops the configuration when the Dear ImGui whose imgui.h
# is IMGUI_H is older than the oldest version the editor is tested with, which src/text/ImGuiVersion.h
# states; sets VELKOR_IMGUI_VERSION to its version.
function(velkor_require_imgui_version imgui_h)
  file(STRINGS ${imgui_h} version_lines REGEX "^#define IMGUI_VERSION(_NUM)? ")
  string(REGEX MATCH "IMGUI_VERSION +\"([^\"]*)\"" _ "${version_lines}")
  set(version "${CMAKE_MATCH_1}")
  string(REGEX MATCH "IMGUI_VERSION_NUM +([0-9]+)" _ "${version_lines}")
  set(number "${CMAKE_MATCH_1}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/text/ImGuiVersion.h oldest_line
       REGEX "^#define VELKOR_IMGUI_OLDEST_TESTED ")
  string(REGEX MATCH "[0-9]+" oldest "${oldest_line}")
  if(NOT number OR NOT oldest)
    message(FATAL_ERROR "Cannot read Dear ImGui's version from ${imgui_h}")
  endif()
  if(number LESS oldest)
    math(EXPR major "${oldest} / 10000")
    math(EXPR minor "${oldest} / 100 % 100")
    message(FATAL_ERROR "Dear ImGui ${version} (${imgui_h}) is older than ${major}.${minor}, "
                        "the oldest version the editor builds on")
  endif()
  message(STATUS "Dear ImGui ${version}")
  set(VELKOR_IMGUI_VERSION "${version}" PARENT_SCOPE)
endfunction()
