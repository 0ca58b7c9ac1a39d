# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install` lays out, under /usr.
set(READER_MAINTAINER "Moyin Reader maintainers <maintainers@moyin-reader.example>"
    CACHE STRING "Maintainer named in the Debian package")

# The documentation Debian wants of every package; the changelog
# compressed without a time stamp, as the manual page.
set(_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${READER_PACKAGE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(reader_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${_doc_dir})
# What lintian takes for missing hardening and is not: see the file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides.in ${CMAKE_BINARY_DIR}/packaging/lintian-overrides @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${READER_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${READER_PACKAGE})
set(CPACK_PACKAGE_VERSION ${READER_VERSION_NAME})
set(CPACK_PACKAGE_VENDOR "Moyin Reader maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiet reader for plain-text books")
set(CPACK_PACKAGE_DESCRIPTION "A small desktop reader for long plain-text novels, mostly Chinese .txt
files (墨隐阅读器). It shows one page at a time in a small borderless,
translucent window that can stay above other work; pages turn and the
window hides or shows by keys that work even while another program has
the focus. The reading position and bookmarks are kept beside each book.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${READER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${READER_HOME_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Chinese texts (dialog buttons) and a font with Chinese glyphs.
if(QT_MAJOR_VERSION EQUAL 6)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei")
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, fonts-noto-cjk | fonts-wqy-microhei")
endif()
include(CPack)
