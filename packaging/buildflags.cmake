# The flags Debian builds its packages with, from dpkg-buildflags: format
# checks, the C library's fortified calls, the stack protector, and the
# relocations made read-only once they are done, all of them at start-up
# (relro and bindnow, from hardening=+all). Included before any target, so the
# program, its tests and its benchmarks are built alike. The build type's own
# flags come after dpkg-buildflags' -O2 -g and win over them.
option(KESTAVOR_DEB_BUILDFLAGS "Build with Debian's flags from dpkg-buildflags (make run, make test, make deb and make bench do)" OFF)
set(KESTAVOR_DEB_BUILD_MAINT_OPTIONS "hardening=+all" CACHE STRING "The DEB_BUILD_MAINT_OPTIONS dpkg-buildflags is asked with")

if(KESTAVOR_DEB_BUILDFLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "KESTAVOR_DEB_BUILDFLAGS=ON needs dpkg-buildflags (dpkg-dev)")
  endif()
  # Run in the source folder: its -ffile-prefix-map names it.
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${KESTAVOR_DEB_BUILD_MAINT_OPTIONS}
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE kestavor_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(kestavor_deb_${kind} "${kestavor_flags}")
  endforeach()
  # C for the Wayland protocol code.
  string(APPEND CMAKE_C_FLAGS " ${kestavor_deb_CPPFLAGS} ${kestavor_deb_CFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${kestavor_deb_CPPFLAGS} ${kestavor_deb_CXXFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${kestavor_deb_LDFLAGS}")
  endforeach()
  message(STATUS "Debian's build flags (${KESTAVOR_DEB_BUILD_MAINT_OPTIONS}): "
                 "${kestavor_deb_CPPFLAGS} ${kestavor_deb_CXXFLAGS}; linked with ${kestavor_deb_LDFLAGS}")
endif()
