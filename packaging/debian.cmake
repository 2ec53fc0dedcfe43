# What the Debian package carries beside the programs: the machine-readable
# copyright file, the changelog, the maintainer, a description, and the
# AppStream record of the editor.

# The release these files describe; the changelog, the manual pages and the
# AppStream record give this date, never the build's.
set(LV_RELEASE_DATE 2026-12-14)
set(LV_RELEASE_DATE_RFC2822 "Mon, 14 Dec 2026 00:00:00 +0000")
set(LV_RELEASE_EPOCH 1797206400)

set(LV_PACKAGE_MAINTAINER "Lumivarta packaging <packaging@lumivarta.example.org>" CACHE STRING
    "The package's maintainer: a name and a role address of whoever distributes the package")
set(LV_APPSTREAM_ID "org.example.lumivarta" CACHE STRING
    "The editor's AppStream id: the reverse of a domain the distributor holds")

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/lumivarta)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright DESTINATION ${docdir})

configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
find_program(LV_GZIP gzip)
if(LV_GZIP)
  # gzip -9n: the best compression, and no name or time stamp in the file,
  # so that the same sources give the same package.
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND ${LV_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/changelog
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
    COMMENT "Compressing the package's changelog"
    VERBATIM)
  add_custom_target(lv_package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${docdir})
endif()

configure_file(lumivarta.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${LV_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${LV_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_CONTACT "${LV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LV_PACKAGE_MAINTAINER}")
# The extended description, wrapped as Debian wants it (CPack does not wrap).
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/debian/description CPACK_PACKAGE_DESCRIPTION)
