# Installation layout (programs, desktop entry, icon, AppStream metainfo, man
# pages, copyright and changelog) and the Debian package made from it with
# `cpack -G DEB`.
include(GNUInstallDirs)

set(VORALIX_PROGRAMS voralix-convert)
if(TARGET voralix)
  list(APPEND VORALIX_PROGRAMS voralix)
endif()

# Libraries of the project that are built shared travel with the programs,
# which find them next to themselves once installed.
set(VORALIX_SHARED_LIBRARIES)
foreach(library IN ITEMS pdfengine tiffmerge voralix_pipeline pipeline voralix_app)
  if(TARGET ${library})
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND VORALIX_SHARED_LIBRARIES ${library})
    endif()
  endif()
endforeach()
if(VORALIX_SHARED_LIBRARIES)
  install(TARGETS ${VORALIX_SHARED_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/voralix)
  set_target_properties(${VORALIX_PROGRAMS} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/voralix")
endif()

install(TARGETS ${VORALIX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(VORALIX_DATA ${PROJECT_SOURCE_DIR}/data)
set(VORALIX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/debian)
set(VORALIX_METAINFO org.voralix.voralix.metainfo.xml)

# Manual pages and the changelog are installed compressed, as Debian wants
# them, without a time stamp so that two builds give the same bytes.
set(VORALIX_GZIPPED)
function(voralix_gzip source name)
  set(output ${CMAKE_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set(VORALIX_GZIPPED ${VORALIX_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

set(VORALIX_MAN_PAGES voralix-convert.1)
if(TARGET voralix)
  install(FILES ${VORALIX_DATA}/voralix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VORALIX_DATA}/voralix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VORALIX_DATA}/${VORALIX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  list(APPEND VORALIX_MAN_PAGES voralix.1)
endif()
foreach(page IN LISTS VORALIX_MAN_PAGES)
  voralix_gzip(${VORALIX_DATA}/man/${page} ${page})
  install(FILES ${CMAKE_BINARY_DIR}/gzipped/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog's newest entry is this version: a release changes both.
file(STRINGS ${VORALIX_PACKAGING}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^voralix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${changelog_top}\", not version ${PROJECT_VERSION}")
endif()
voralix_gzip(${VORALIX_PACKAGING}/changelog changelog)
install(FILES ${CMAKE_BINARY_DIR}/gzipped/changelog.gz ${VORALIX_PACKAGING}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(voralix_gzipped ALL DEPENDS ${VORALIX_GZIPPED})

# The Debian package. The shared libraries the programs load are found by
# dpkg-shlibdeps where it is installed (package dpkg-dev), otherwise they are
# those of Debian 12. Packages needed beyond those (a program or data the
# programs use at run time) are added to VORALIX_DEB_DEPENDS, packages that
# add features to VORALIX_DEB_RECOMMENDS or VORALIX_DEB_SUGGESTS.
list(APPEND VORALIX_DEB_RECOMMENDS xdg-utils)  # opens the PDF with the desktop's viewer
if(TARGET voralix)
  # The toolkit's own texts (stock buttons, menus) in the person's language.
  list(APPEND VORALIX_DEB_RECOMMENDS wx3.2-i18n)
endif()
# Text recognition (--ocr) needs language data; English is the default.
list(APPEND VORALIX_DEB_RECOMMENDS tesseract-ocr-eng)
list(APPEND VORALIX_DEB_SUGGESTS tesseract-ocr-deu tesseract-ocr-osd)
# The colour profiles an archival PDF (--pdfa) embeds; without them --pdfa
# is refused, naming the package to install.
list(APPEND VORALIX_DEB_RECOMMENDS icc-profiles-free libgs-common)
set(CPACK_PACKAGE_NAME voralix)
set(CPACK_PACKAGE_VENDOR VORALIX)
set(CPACK_PACKAGE_CONTACT "VORALIX <voralix@voralix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merge TIFF scans and faxes into one PDF")
# Lines of at most 80 characters; CPack puts the summary first and indents
# these lines below it in the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VORALIX turns a list of TIFF files into one PDF with one page per TIFF
page, in the order of the list: collect the files or whole folders, choose
where the PDF goes and start the conversion.

Group 4 fax data, Deflate and JPEG images are copied into the PDF unchanged
where PDF allows; everything else is re-encoded without loss.
The package holds the desktop program voralix and the command
voralix-convert for scripts and batches of documents.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://voralix.example/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
find_program(VORALIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORALIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  list(APPEND VORALIX_DEB_DEPENDS libc6 libstdc++6 "libtiff6 (>= 4.5.0)" "libtesseract5 (>= 5.3.0)")
  if(TARGET voralix)
    list(APPEND VORALIX_DEB_DEPENDS "libwxgtk3.2-1 (>= 3.2.2)" "libwxbase3.2-1 (>= 3.2.2)")
  endif()
endif()
# dpkg-shlibdeps' findings are added to these.
list(JOIN VORALIX_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN VORALIX_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
list(JOIN VORALIX_DEB_SUGGESTS ", " CPACK_DEBIAN_PACKAGE_SUGGESTS)
include(CPack)

# The installed tree and the package are checked from outside: a temporary
# prefix, then the package unpacked into a temporary root (made once for the
# tests that run programs from it).
if(VORALIX_BUILD_TESTS)
  set(voralix_install_test bash ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh)
  set(voralix_package_root ${CMAKE_BINARY_DIR}/package-test)
  set(voralix_with_gui no)
  if(TARGET voralix)
    set(voralix_with_gui yes)
  endif()
  add_test(NAME install_prefix
    COMMAND ${voralix_install_test} prefix ${CMAKE_BINARY_DIR} ${voralix_with_gui} ${VORALIX_METAINFO})
  add_test(NAME package_deb
    COMMAND ${voralix_install_test} package ${CMAKE_BINARY_DIR} ${voralix_with_gui} ${voralix_package_root})
  add_test(NAME package_convert
    COMMAND ${voralix_install_test} convert ${voralix_package_root} $<TARGET_FILE:voralix-sample>)
  add_test(NAME package_version
    COMMAND ${voralix_install_test} version ${voralix_package_root}
            "voralix-convert (VORALIX) ${PROJECT_VERSION}" ${TIFF_VERSION_STRING})
  set(voralix_package_tests package_convert package_version)
  # The package by Debian's rules, for the builds it is made from (a
  # sanitizer build's programs are not hardened the same way).
  if(NOT VORALIX_SANITIZE AND NOT VORALIX_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_test(NAME package_lintian COMMAND ${voralix_install_test} lintian ${voralix_package_root})
    list(APPEND voralix_package_tests package_lintian)
  endif()
  add_test(NAME package_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${voralix_package_root})
  set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP voralix_package)
  set_tests_properties(${voralix_package_tests} PROPERTIES FIXTURES_REQUIRED voralix_package)
  set_tests_properties(package_cleanup PROPERTIES FIXTURES_CLEANUP voralix_package)
  # Both install from the same build folder (and write its install manifest).
  set_tests_properties(install_prefix package_deb PROPERTIES RESOURCE_LOCK voralix_build_install)
  set_tests_properties(install_prefix package_deb ${voralix_package_tests} package_cleanup
    PROPERTIES LABELS install)
endif()
