# The hardened build distributions make. On Linux Debian's build flags (dpkg-buildflags with
# every hardening feature): the stack protector, _FORTIFY_SOURCE, -z relro and -z now, PIE. On
# Windows ASLR with high-entropy addresses, and DEP. They apply to the whole build, GLFW and
# Dear ImGui included. And the build's paths mapped to names of their own, and no link time in a
# Windows header, so that two builds in different folders make the same program.

# velkor_map_paths(): the project's folder as ".", the build folder and the source trees outside
# it by their variables' names. GCC takes the last map that matches, so the project's is first.
function(velkor_map_paths)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  foreach(tree IN ITEMS PROJECT_BINARY_DIR GLFW_DIR IMGUI_DIR)
    if(${tree})
      file(REAL_PATH ${${tree}} real)
      foreach(path IN LISTS ${tree} real)
        string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" at)
        if(NOT at EQUAL 0)
          add_compile_options(-ffile-prefix-map=${path}=${tree})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

if(MINGW)
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat
                   -Wl,--no-insert-timestamp)
  velkor_map_paths()
  return()
endif()
if(WIN32)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
# Not for a sanitized or an unoptimized build: _FORTIFY_SOURCE needs the optimizer.
if(DPKG_BUILDFLAGS AND NOT VELKOR_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(velkor_buildflags_default ON)
else()
  set(velkor_buildflags_default OFF)
endif()
option(VELKOR_DEBIAN_BUILDFLAGS "Build with Debian's hardening flags (dpkg-buildflags)"
       ${velkor_buildflags_default})
if(NOT VELKOR_DEBIAN_BUILDFLAGS)
  return()
endif()
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "VELKOR_DEBIAN_BUILDFLAGS needs dpkg-buildflags (dpkg-dev)")
endif()

# velkor_buildflags(VARIABLE FLAG): sets VARIABLE to the list of dpkg-buildflags' FLAG, without
# its own path map (velkor_map_paths' is the one).
function(velkor_buildflags variable flag)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            ${DPKG_BUILDFLAGS} --get ${flag}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${variable} ${flags} PARENT_SCOPE)
endfunction()
velkor_buildflags(velkor_cppflags CPPFLAGS)
velkor_buildflags(velkor_cflags CFLAGS)
velkor_buildflags(velkor_cxxflags CXXFLAGS)
velkor_buildflags(velkor_ldflags LDFLAGS)
add_compile_options(${velkor_cppflags} "$<$<COMPILE_LANGUAGE:C>:${velkor_cflags}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${velkor_cxxflags}>")
add_link_options(${velkor_ldflags})
# What Debian 13's dpkg-buildflags adds to these. Its control flow protection is left out:
# Debian 12's C library starts programs with code that has none, so no program has it whole.
add_compile_options(-fstack-clash-protection)
velkor_map_paths()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
