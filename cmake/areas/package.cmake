# The Debian package (`make package`, CPack): the desktop program, its menu entry, icons and
# AppStream metainfo, and a marker that tells the program its package manager updates it
# (platform/process_identity.hpp). The testhost and the stand-ins are test tools and stay out.
if(NOT TARGET tolvarium)
  return()
endif()

set(TOLVARIUM_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
set(TOLVARIUM_APP_ID com.tolvarium.desktop)
# The day this version was released, for the metainfo's release list; change it with the version.
set(TOLVARIUM_RELEASE_DATE 2026-12-17)

configure_file(${TOLVARIUM_PACKAGING_DIR}/${TOLVARIUM_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${TOLVARIUM_APP_ID}.metainfo.xml @ONLY)

# The documents Debian asks of every package: the copyright file (machine-readable format), the
# changelog and the manual page, both compressed the way dpkg expects (gzip -9, no name or time
# stamp, so the package is the same at every build).
execute_process(COMMAND date -u -R -d "${TOLVARIUM_RELEASE_DATE} 12:00:00 UTC"
                OUTPUT_VARIABLE TOLVARIUM_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TOLVARIUM_DOC_DIR ${CMAKE_BINARY_DIR}/packaging/doc)
configure_file(${TOLVARIUM_PACKAGING_DIR}/doc/changelog.in ${TOLVARIUM_DOC_DIR}/changelog @ONLY)
configure_file(${TOLVARIUM_PACKAGING_DIR}/doc/tolvarium.1 ${TOLVARIUM_DOC_DIR}/tolvarium.1 @ONLY)
foreach(doc changelog tolvarium.1)
  add_custom_command(OUTPUT ${TOLVARIUM_DOC_DIR}/${doc}.gz
    COMMAND gzip -9nfk ${TOLVARIUM_DOC_DIR}/${doc}
    DEPENDS ${TOLVARIUM_DOC_DIR}/${doc}
    VERBATIM)
endforeach()
add_custom_target(tolvarium_package_docs ALL DEPENDS ${TOLVARIUM_DOC_DIR}/changelog.gz ${TOLVARIUM_DOC_DIR}/tolvarium.1.gz)

install(TARGETS tolvarium RUNTIME DESTINATION bin)
install(FILES ${TOLVARIUM_PACKAGING_DIR}/${TOLVARIUM_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TOLVARIUM_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${TOLVARIUM_PACKAGING_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${TOLVARIUM_PACKAGING_DIR}/package-managed DESTINATION lib/tolvarium)
install(FILES ${TOLVARIUM_PACKAGING_DIR}/doc/copyright ${TOLVARIUM_DOC_DIR}/changelog.gz DESTINATION share/doc/tolvarium)
install(FILES ${TOLVARIUM_DOC_DIR}/tolvarium.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvarium)
set(CPACK_PACKAGE_VENDOR Tolvarium)
set(CPACK_PACKAGE_CONTACT "Tolvarium <packages@tolvarium.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password manager with an encrypted local vault")
set(CPACK_PACKAGE_DESCRIPTION "Tolvarium keeps logins with their one-time codes, secure notes, payment cards\nand identities in an encrypted vault on the local disk, with a quick-access\nwindow and an optional account that keeps the vault in step across devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tolvarium.com)
# The shared libraries come from dpkg-shlibdeps; the fonts are what the screens draw their
# symbols and emoji with (see docs/fonts.md).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
