# Client code for a Wayland protocol of the system's wayland-protocols package, made by
# wayland-scanner at build time.
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_check_modules(WAYLAND_SCANNER_PC REQUIRED wayland-scanner)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)

# velkor_wayland_protocol(TARGET XML): static library TARGET of the protocol described by XML (a
# path in the wayland-protocols folder), whose client header it gives those linked to it.
function(velkor_wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(source "${WAYLAND_PROTOCOLS_DIR}/${xml}")
  set(folder "${PROJECT_BINARY_DIR}/wayland-protocols")
  add_custom_command(
    OUTPUT ${folder}/${name}-client-protocol.h ${folder}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${WAYLAND_SCANNER} client-header ${source} ${folder}/${name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${source} ${folder}/${name}-protocol.c
    DEPENDS ${source}
    VERBATIM)
  add_library(${target} STATIC ${folder}/${name}-protocol.c ${folder}/${name}-client-protocol.h)
  target_include_directories(${target} SYSTEM PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
