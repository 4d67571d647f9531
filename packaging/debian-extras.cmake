# Run by CPack once the installed files are in its staging folder: adds what
# only the Debian package has, Debian's changelog of the package.
# CPack's DESTDIR would be put before the staging folder's own path.
set(ENV{DESTDIR})
file(INSTALL ${CPACK_KESTAVOR_CHANGELOG}
     DESTINATION ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/kestavor40
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
