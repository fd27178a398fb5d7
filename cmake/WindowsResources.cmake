# The Windows program's resources, compiled by windres: its icon (res/icon.png at 16, 32, 48 and
# 256 pixels, made by scripts/make_windows_icon.py), its version information from the project's
# version, and its manifest (per-monitor DPI awareness, the UTF-8 code page, the Windows
# versions it knows).
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE VELKOR_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
set(VELKOR_WINDOWS_ICON ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.ico)
set(VELKOR_WINDOWS_MANIFEST ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/VelkorGameEngine.manifest.in
               ${VELKOR_WINDOWS_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/VelkorGameEngine.rc.in
               ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.rc @ONLY)
add_custom_command(OUTPUT ${VELKOR_WINDOWS_ICON}
  COMMAND ${VELKOR_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/make_windows_icon.py
          ${PROJECT_SOURCE_DIR}/res/icon.png ${VELKOR_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/res/icon.png ${PROJECT_SOURCE_DIR}/scripts/make_windows_icon.py
  VERBATIM)
set_source_files_properties(${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.rc PROPERTIES
                            OBJECT_DEPENDS "${VELKOR_WINDOWS_ICON};${VELKOR_WINDOWS_MANIFEST}")
target_sources(VelkorGameEngine PRIVATE ${PROJECT_BINARY_DIR}/packaging/VelkorGameEngine.rc)
