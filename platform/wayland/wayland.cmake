# The bar as a layer surface on Wayland (platform/wayland/). It leans on how Qt
# 6.4's Wayland platform treats a window that bypasses the window manager, on
# its switch for keeping the places of windows, and on the names of its native
# resources, none of which Qt promises to keep, so it is built only for Qt 6.4.
# AUTO (the default): on where its packages are found (qt6-base-private-dev,
# libwayland-dev, libwayland-bin, wayland-protocols), off otherwise; the X11
# path needs none of it.
set(KESTAVOR_WAYLAND AUTO CACHE STRING "The bar as a Wayland layer surface: ON, OFF or AUTO")
set_property(CACHE KESTAVOR_WAYLAND PROPERTY STRINGS AUTO ON OFF)

set(kestavor_wayland_missing)
if(NOT KESTAVOR_WAYLAND STREQUAL "OFF")
  if(NOT Qt6Gui_VERSION VERSION_GREATER_EQUAL 6.4 OR NOT Qt6Gui_VERSION VERSION_LESS 6.5)
    list(APPEND kestavor_wayland_missing "Qt 6.4 (found Qt ${Qt6Gui_VERSION}; the layer surface is written for 6.4's Wayland platform)")
  endif()
  # Qt's CMake files name the private headers whether or not they are installed.
  get_target_property(kestavor_gui_private Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
  find_file(KESTAVOR_QPA_NATIVE qpa/qplatformnativeinterface.h PATHS ${kestavor_gui_private} NO_DEFAULT_PATH)
  if(NOT KESTAVOR_QPA_NATIVE)
    list(APPEND kestavor_wayland_missing "Qt's private GUI headers (qt6-base-private-dev)")
  endif()
  pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
  if(NOT WAYLAND_CLIENT_FOUND)
    list(APPEND kestavor_wayland_missing "libwayland-dev")
  endif()
  find_program(WAYLAND_SCANNER wayland-scanner)
  if(NOT WAYLAND_SCANNER)
    list(APPEND kestavor_wayland_missing "wayland-scanner (libwayland-bin)")
  endif()
  # The descriptions of xdg-shell and xdg-activation, read while building only.
  pkg_check_modules(WAYLAND_PROTOCOLS QUIET wayland-protocols)
  if(WAYLAND_PROTOCOLS_FOUND)
    pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  else()
    list(APPEND kestavor_wayland_missing "wayland-protocols")
  endif()
endif()

if(KESTAVOR_WAYLAND STREQUAL "OFF")
  set(KESTAVOR_WAYLAND_BUILT OFF)
elseif(kestavor_wayland_missing)
  list(JOIN kestavor_wayland_missing ", " kestavor_wayland_why)
  if(KESTAVOR_WAYLAND STREQUAL "ON")
    message(FATAL_ERROR "KESTAVOR_WAYLAND=ON, but the Wayland layer surface needs: ${kestavor_wayland_why}")
  endif()
  message(STATUS "The Wayland layer surface is not built (missing: ${kestavor_wayland_why})")
  set(KESTAVOR_WAYLAND_BUILT OFF)
else()
  set(KESTAVOR_WAYLAND_BUILT ON)
endif()

if(KESTAVOR_WAYLAND_BUILT)
  message(STATUS "The Wayland layer surface is built (Qt ${Qt6Gui_VERSION})")
  # Client code for a protocol description: NAME.xml into
  # DIR/kestavor-NAME-client.h and DIR/kestavor-NAME.c, appended to CODE.
  function(kestavor_wayland_protocol xml dir code)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${dir}/kestavor-${name}-client.h ${dir}/kestavor-${name}.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/kestavor-${name}-client.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/kestavor-${name}.c
      DEPENDS ${xml}
      COMMENT "Making the ${name} client code")
    set(${code} ${${code}} ${dir}/kestavor-${name}-client.h ${dir}/kestavor-${name}.c PARENT_SCOPE)
  endfunction()

  # The layer surface (our own description: no Debian package ships one), the
  # popups of it that the bar's menus are, and the activation tokens of the
  # programs it starts.
  set(kestavor_protocol_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  set(kestavor_protocol_code)
  foreach(xml ${CMAKE_CURRENT_SOURCE_DIR}/platform/wayland/layer-shell.xml
              ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
              ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml)
    kestavor_wayland_protocol(${xml} ${kestavor_protocol_dir} kestavor_protocol_code)
  endforeach()
  enable_language(C)
  add_library(kestavor_layershell_protocol STATIC ${kestavor_protocol_code})
  set_target_properties(kestavor_layershell_protocol PROPERTIES C_VISIBILITY_PRESET hidden)
  target_link_libraries(kestavor_layershell_protocol PUBLIC PkgConfig::WAYLAND_CLIENT)
  target_sources(kestavor_core PRIVATE platform/wayland/layershell.cpp)
  target_include_directories(kestavor_core SYSTEM PRIVATE ${kestavor_protocol_dir})
  target_link_libraries(kestavor_core PRIVATE Qt6::GuiPrivate kestavor_layershell_protocol)
else()
  target_sources(kestavor_core PRIVATE platform/wayland/layershell_off.cpp)
endif()
