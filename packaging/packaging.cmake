# What is installed beside the program, and the Debian package (make deb).
#
# The package is made by CPack's DEB generator from the same install rules as
# `cmake --install`: one description of what lands where, nothing to keep in
# step with a debian/ folder, and no second build of the tree. CPack runs
# dpkg-shlibdeps for the Depends of the shared libraries.

# The application's id: the name of its installed desktop entry and of its
# software-centre metadata, which software centres match with each other.
# Reverse domain notation, as AppStream asks of a desktop application.
set(KESTAVOR_APP_ID io.github.kestavor40.Kestavor40)
# Where the project is published; the metadata's screenshot is
# packaging/screenshot.png served from there.
set(KESTAVOR_HOME_URL "https://kestavor40.github.io/" CACHE STRING "The project's home page (ends with a slash)")

set(KESTAVOR_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KESTAVOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kestavor40)

# `kestavor40 --autostart on` copies the installed desktop entry, or this one
# when the program runs from a build that was never installed.
file(READ ${CMAKE_SOURCE_DIR}/resources/kestavor40.desktop KESTAVOR_DESKTOP_ENTRY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/kestavor40.desktop)
configure_file(${CMAKE_SOURCE_DIR}/packaging/desktopentry.h.in ${CMAKE_BINARY_DIR}/generated/generated/desktopentry.h @ONLY)
target_include_directories(kestavor_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(kestavor_core PRIVATE KESTAVOR_APP_ID="${KESTAVOR_APP_ID}")

configure_file(${CMAKE_SOURCE_DIR}/packaging/kestavor40.metainfo.xml.in
               ${KESTAVOR_PACKAGING_DIR}/${KESTAVOR_APP_ID}.metainfo.xml @ONLY)
# In Debian's machine-readable form, which names where the source is.
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${KESTAVOR_PACKAGING_DIR}/copyright @ONLY)

# Manual pages and Debian's changelog are kept compressed, without a time
# stamp or name in the gzip header, so that two builds make the same file.
set(KESTAVOR_MANPAGE_GZ ${KESTAVOR_PACKAGING_DIR}/kestavor40.1.gz)
set(KESTAVOR_CHANGELOG_GZ ${KESTAVOR_PACKAGING_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${KESTAVOR_MANPAGE_GZ}
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/kestavor40.1 ${KESTAVOR_MANPAGE_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/kestavor40.1 VERBATIM)
add_custom_command(OUTPUT ${KESTAVOR_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian ${KESTAVOR_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(packaging_files ALL DEPENDS ${KESTAVOR_MANPAGE_GZ} ${KESTAVOR_CHANGELOG_GZ})

install(FILES resources/kestavor40.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${KESTAVOR_APP_ID}.desktop)
install(FILES ${KESTAVOR_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTAVOR_PACKAGING_DIR}/${KESTAVOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The MIT licence asks for its notice to go with every copy.
install(FILES ${KESTAVOR_PACKAGING_DIR}/copyright DESTINATION ${KESTAVOR_DOCDIR})

# --- The Debian package: build/kestavor40_4.0-1_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestavor40)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestavor40 authors")
set(CPACK_PACKAGE_CONTACT "The Kestavor40 authors <kestavor40@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "narrow launcher bar that starts registered files with one click")
set(CPACK_PACKAGE_DESCRIPTION "Kestavor V4.0 is a narrow, always-available launcher bar. Files are
registered in numbered slots (5 to 32767 of them); the bar shows five slots at
a time as icon buttons, pages through the rest with a scroll bar and four jump
buttons, and starts a slot's file with one left click. A slot holds a desktop
entry, a program file or a Windows program (run through wine).

The bar lives in the notification area, can hide and stay on top, and keeps
its settings in one SQLite file per user. Its texts are Japanese.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the linked libraries: Qt's X11 platform plugin, which the bar
# cannot start without; GIO, loaded when the first desktop entry is; a font
# with the Japanese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libglib2.0-0, fonts-ipafont-gothic | fonts-japanese-gothic")
# The Wayland layer surface is built on Qt's private headers, which hold for
# the one Qt release they come from, and reaches them through calls that
# dpkg-shlibdeps cannot see: the package takes exactly that Qt.
if(KESTAVOR_WAYLAND_BUILT)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-base-abi (= ${Qt6Gui_VERSION})")
endif()
# Qt's SVG plugin reads SVG icons, from the hicolor theme among others; Qt's
# own translations put its dialogs' buttons into Japanese; Qt's Wayland
# platform is for sessions without X11.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, hicolor-icon-theme, qt6-translations-l10n, qt6-wayland")
# wine runs the Windows programs in slots; with all it brings along (some
# 1.5 GB) it is only for those who have such programs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTAVOR_HOME_URL})
# Debian's changelog belongs to the package alone, not to `make install`.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian-extras.cmake)
set(CPACK_KESTAVOR_CHANGELOG ${KESTAVOR_CHANGELOG_GZ})
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
