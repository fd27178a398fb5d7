# Install rules and packages. On Linux: bin/VelkorGameEngine, its desktop entry, its icon in the
# hicolor theme, its AppStream metadata, its manual page, and share/doc/<package>/ with the
# README, the machine-readable copyright file (the program's licence and those of the libraries
# it is built with) and Debian's changelog. On Windows: one folder with the .exe, res/ beside it
# (the editor reads res/icon.png from its working directory, and else from beside the .exe),
# the user's README.txt, LICENSE.txt and NOTICES.txt. CPack makes the Debian package and the
# Windows zip from them.
include(GNUInstallDirs)

# The application's identity; the version is the project's.
set(VELKOR_APP_ID example.velkorgameengine.VelkorGameEngine)
set(VELKOR_PACKAGE_NAME velkorgameengine)
set(VELKOR_PACKAGE_MAINTAINER "VelkorGameEngine developers <developers@velkorgameengine.example>")
set(VELKOR_RELEASE_DATE 2026-12-20) # the day PROJECT_VERSION was released
# GLFW names an X11 window's class after its title when no window hint sets one, and the editor
# sets no class name: the desktop joins the window to its entry through this (on X11; on Wayland
# through the app id, which is VELKOR_APP_ID).
set(VELKOR_WINDOW_CLASS VelkorGameEngine)

# Packages the .deb recommends, beside what dpkg-shlibdeps finds the binary linked to.
set(VELKOR_DEB_RECOMMENDS
  # GLFW loads these at run time when they are there, and goes on without them
  libxcursor1 libxi6 libxinerama1 libxrandr2 libxext6 libxrender1
  # the fonts behind Dear ImGui's own, for every other character; without them such characters
  # are drawn as boxes
  fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji)
if(VELKOR_GLFW_WAYLAND)
  # GLFW's Wayland back end loads these at run time; without them the editor takes X11 (through
  # XWayland on a Wayland desktop). libdecor draws the window's decorations where the compositor
  # leaves them to the program, through its plugin.
  list(APPEND VELKOR_DEB_RECOMMENDS libwayland-client0 libwayland-cursor0 libwayland-egl1
       libxkbcommon0 libegl1 libdecor-0-0 libdecor-0-plugin-1-cairo)
endif()

if(WIN32)
  set(velkor_bin_dir .)
  set(velkor_doc_dir .)
else()
  set(velkor_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(velkor_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELKOR_PACKAGE_NAME})
endif()
set(VELKOR_PYTHON /usr/bin/python3 CACHE FILEPATH
    "The Python that runs the build's scripts (Debian's, which imports python3-pil)")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# --- The licence notices. On Linux Debian's machine-readable copyright file: the program's own
# licence, then each library's paragraphs from the Debian copyright file of its source tree or
# package (scripts/make_copyright.py). On Windows one text file: the program's licence in
# LICENSE.txt, and NOTICES.txt with each library's notice read from Debian's copyright file of
# its package or source tree, or else from the tree's own licence file.
if(WIN32)
  set(velkor_notices "VelkorGameEngine ${PROJECT_VERSION}\n\n"
                     "The libraries this program is built with, and their licence notices.\n")
  string(JOIN "" velkor_notices ${velkor_notices})

  # velkor_notice(HEADING CANDIDATE...): appends the notice of the library HEADING names, from
  # the first CANDIDATE file that exists.
  function(velkor_notice heading)
    foreach(candidate IN LISTS ARGN)
      if(EXISTS "${candidate}")
        file(READ "${candidate}" text)
        string(REPEAT "=" 78 rule)
        set(velkor_notices "${velkor_notices}\n${rule}\n${heading}\n${rule}\n\n${text}"
            PARENT_SCOPE)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${candidate}")
        return()
      endif()
    endforeach()
    message(WARNING "No licence notice of ${heading} found; looked for: ${ARGN}")
  endfunction()

  velkor_notice("GLFW, compiled in" ${GLFW_DIR}/debian/copyright ${GLFW_DIR}/LICENSE.md)
  velkor_notice("Dear ImGui with its GLFW and OpenGL 3 backends, compiled in"
                ${IMGUI_DIR}/debian/copyright ${IMGUI_DIR}/LICENSE.txt)
  velkor_notice("stb_image and stb_image_resize, compiled in" /usr/share/doc/libstb-dev/copyright
                ${STB_INCLUDE_DIR}/LICENSE)
  if(MINGW)
    velkor_notice("The mingw-w64 runtime and winpthreads, linked in"
                  /usr/share/doc/mingw-w64-x86-64-dev/copyright)
    velkor_notice("GCC's runtime libraries (libstdc++, libgcc), linked in"
                  /usr/share/doc/gcc-mingw-w64-base/copyright)
  endif()

  # velkor_crlf_file(NAME TEXT): writes TEXT into packaging/NAME with Windows' line ends; rewritten
  # only when it changes, so that an install copies it only then.
  function(velkor_crlf_file name text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/packaging/${name}.new "${text}")
    configure_file(${PROJECT_BINARY_DIR}/packaging/${name}.new
                   ${PROJECT_BINARY_DIR}/packaging/${name} COPYONLY)
  endfunction()
  velkor_crlf_file(NOTICES.txt "${velkor_notices}")
  file(READ LICENSE velkor_license)
  velkor_crlf_file(LICENSE.txt "${velkor_license}")
  configure_file(packaging/README.txt.in ${PROJECT_BINARY_DIR}/packaging/README.txt.lf @ONLY)
  file(READ ${PROJECT_BINARY_DIR}/packaging/README.txt.lf velkor_readme)
  velkor_crlf_file(README.txt "${velkor_readme}")
  set(velkor_notice_files ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
                          ${PROJECT_BINARY_DIR}/packaging/NOTICES.txt
                          ${PROJECT_BINARY_DIR}/packaging/README.txt)
else()
  # velkor_copyright_files(VARIABLE TREE): sets VARIABLE to the Files field of source TREE's
  # files: its path from the project's folder, or its name where it lies outside.
  function(velkor_copyright_files variable tree)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${tree})
    if(relative MATCHES "^\\.\\./")
      get_filename_component(relative ${tree} NAME)
    endif()
    set(${variable} ${relative} PARENT_SCOPE)
  endfunction()
  # Each library: FILES|COMMENT|COPYRIGHT_FILE|PATTERNS, as make_copyright.py takes it.
  set(velkor_libraries)
  if(VELKOR_DEBIAN_PACKAGES)
    list(APPEND velkor_libraries
      "/usr/include/GLFW/*|GLFW, linked from Debian's libglfw3|/usr/share/doc/libglfw3/copyright|*"
      "/usr/include/imgui/*, /usr/include/imgui/imstb_*.h|Dear ImGui with its GLFW and OpenGL 3 backends, linked from Debian's libimgui|/usr/share/doc/libimgui-dev/copyright|*,imstb_*.h")
  else()
    velkor_copyright_files(glfw_files ${GLFW_DIR})
    velkor_copyright_files(imgui_files ${IMGUI_DIR})
    # From Debian's copyright file of the source tree, or else from the tree's own licence.
    if(EXISTS ${GLFW_DIR}/debian/copyright)
      list(APPEND velkor_libraries
        "${glfw_files}/*|GLFW, compiled in|${GLFW_DIR}/debian/copyright|*")
    else()
      list(APPEND velkor_libraries "${glfw_files}/*|GLFW, compiled in|${GLFW_DIR}/LICENSE.md|=Zlib")
    endif()
    set(imgui_comment "Dear ImGui with its GLFW and OpenGL 3 backends, compiled in")
    if(EXISTS ${IMGUI_DIR}/debian/copyright)
      list(APPEND velkor_libraries "${imgui_files}/*, ${imgui_files}/imstb_*.h|${imgui_comment}|${IMGUI_DIR}/debian/copyright|*,imstb_*.h")
    else()
      list(APPEND velkor_libraries
        "${imgui_files}/*|${imgui_comment}|${IMGUI_DIR}/LICENSE.txt|=Expat")
    endif()
  endif()
  list(APPEND velkor_libraries
    "/usr/include/stb/*|stb_image and stb_image_resize, linked from Debian's libstb0|/usr/share/doc/libstb0/copyright|*")
  set(velkor_library_arguments)
  foreach(library IN LISTS velkor_libraries)
    string(REPLACE "|" ";" parts "${library}")
    list(GET parts 2 copyright)
    if(EXISTS "${copyright}")
      list(APPEND velkor_library_arguments "${library}")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${copyright}")
    else()
      message(WARNING "No Debian copyright file ${copyright}: its library is left out of "
                      "the package's copyright file")
    endif()
  endforeach()
  # Debian's name for it, which lintian looks for.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  execute_process(
    COMMAND ${VELKOR_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/make_copyright.py
            ${PROJECT_BINARY_DIR}/packaging/copyright.new ${PROJECT_SOURCE_DIR}/LICENSE
            VelkorGameEngine ${VELKOR_PACKAGE_MAINTAINER} ${velkor_library_arguments}
    COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${PROJECT_BINARY_DIR}/packaging/copyright.new
                 ${PROJECT_BINARY_DIR}/packaging/copyright COPYONLY)
  set(velkor_notice_files ${PROJECT_BINARY_DIR}/packaging/copyright)
endif()

# --- The icon in the theme's folder of its own size, read from its PNG header (width and height,
# big-endian, at bytes 16 to 23). The editor started where there is no res/icon.png takes it,
# found from the executable's own folder.
if(NOT WIN32)
  file(READ res/icon.png icon_size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${icon_size} 0 8 icon_width)
  string(SUBSTRING ${icon_size} 8 8 icon_height)
  math(EXPR icon_width "0x${icon_width}")
  math(EXPR icon_height "0x${icon_height}")
  set(velkor_icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${icon_width}x${icon_height}/apps)
  file(RELATIVE_PATH velkor_icon_from_binary /${velkor_bin_dir} /${velkor_icon_dir}/${VELKOR_APP_ID}.png)
  set_property(SOURCE src/app/IconFile.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               VELKOR_ICON_FROM_BINARY="${velkor_icon_from_binary}")
endif()

# --- Install rules
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS VelkorGameEngine RUNTIME DESTINATION ${velkor_bin_dir})
if(NOT WIN32)
  # A stripped install (CPack's) drops the compilers' names too, as Debian's packages do.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${velkor_bin_dir}/VelkorGameEngine\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${velkor_notice_files} DESTINATION ${velkor_doc_dir})
if(WIN32)
  # The user's README.txt (above) instead of the developer's README.md
  install(FILES docs/user-guide.md DESTINATION ${velkor_doc_dir}/docs)
  install(DIRECTORY res DESTINATION .)
else()
  # The README with its picture, and the user's guide
  install(FILES README.md DESTINATION ${velkor_doc_dir})
  install(FILES docs/screenshot.png docs/user-guide.md DESTINATION ${velkor_doc_dir}/docs)
  configure_file(packaging/VelkorGameEngine.desktop.in
                 ${PROJECT_BINARY_DIR}/packaging/${VELKOR_APP_ID}.desktop @ONLY)
  configure_file(packaging/VelkorGameEngine.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${VELKOR_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${VELKOR_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${VELKOR_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  # The manual page and Debian's package changelog, gzipped as Debian keeps them (-9, no name,
  # no time).
  execute_process(COMMAND date -u -R -d ${VELKOR_RELEASE_DATE}
                  OUTPUT_VARIABLE velkor_release_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(VELKOR_MAN_ICON /usr/${velkor_icon_dir}/${VELKOR_APP_ID}.png)
  configure_file(packaging/VelkorGameEngine.1.in ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.1
                 @ONLY)
  # The release's entry, from its section in CHANGELOG.md
  execute_process(
    COMMAND ${VELKOR_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/make_debian_changelog.py
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/packaging/changelog
            ${VELKOR_PACKAGE_NAME} ${PROJECT_VERSION} ${VELKOR_PACKAGE_MAINTAINER}
            ${velkor_release_time}
    COMMAND_ERROR_IS_FATAL ANY)
  foreach(page VelkorGameEngine.1 changelog)
    execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/${page}
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/${page}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${velkor_doc_dir})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES res/icon.png DESTINATION ${velkor_icon_dir} RENAME ${VELKOR_APP_ID}.png)
endif()

# --- Packages: scripts/package.sh runs CPack
set(CPACK_PACKAGE_NAME ${VELKOR_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "VelkorGameEngine developers")
set(CPACK_PACKAGE_CONTACT ${VELKOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor shell of a small game engine")
set(CPACK_PACKAGE_DESCRIPTION
    "VelkorGameEngine opens one window with two panels: a project panel that\n"
    "saves and loads the stub project file project.json, and a code editor that\n"
    "loads any text file by its path, edits it and saves it back without\n"
    "changing a byte that was not edited.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(VELKOR_ZIP_NAME VelkorGameEngine-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_FILE_NAME ${VELKOR_ZIP_NAME})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # GLFW loads libX11 and libGLX at run time, which dpkg-shlibdeps does not see.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libglx0")
  string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS ${VELKOR_DEB_RECOMMENDS})
endif()
include(CPack)
