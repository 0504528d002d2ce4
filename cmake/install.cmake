# Installation layout (programs, desktop entry, icon, AppStream metainfo, man
# pages) and the Debian package made from it with `cpack -G DEB`.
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
set(VORALIX_METAINFO example.voralix.Voralix.metainfo.xml)
if(TARGET voralix)
  install(FILES ${VORALIX_DATA}/voralix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VORALIX_DATA}/voralix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VORALIX_DATA}/${VORALIX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${VORALIX_DATA}/man/voralix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${VORALIX_DATA}/man/voralix-convert.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. Its library dependencies come from dpkg-shlibdeps where
# it is installed (package dpkg-dev); otherwise they are those of Debian 12.
set(CPACK_PACKAGE_NAME voralix)
set(CPACK_PACKAGE_VENDOR VORALIX)
set(CPACK_PACKAGE_CONTACT "VORALIX <voralix@voralix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merge TIFF scans and faxes into one PDF")
set(CPACK_PACKAGE_DESCRIPTION
  "VORALIX turns a list of TIFF files into one PDF with one page per TIFF page,\
 in list order. Group 4, Deflate and JPEG data are copied unchanged where PDF\
 allows; everything else is re-encoded losslessly. The package holds the\
 desktop program voralix and the command voralix-convert for scripts and batches.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://voralix.example/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
find_program(VORALIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORALIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libtiff6 (>= 4.5.0), libtesseract5 (>= 5.3.0)")
  if(TARGET voralix)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libwxgtk3.2-1 (>= 3.2.2), libwxbase3.2-1 (>= 3.2.2)")
  endif()
endif()
# Text recognition (--ocr) needs language data; English is the default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-deu, tesseract-ocr-osd")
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
  add_test(NAME package_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${voralix_package_root})
  set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP voralix_package)
  set_tests_properties(package_convert package_version PROPERTIES FIXTURES_REQUIRED voralix_package)
  set_tests_properties(package_cleanup PROPERTIES FIXTURES_CLEANUP voralix_package)
  # Both install from the same build folder (and write its install manifest).
  set_tests_properties(install_prefix package_deb PROPERTIES RESOURCE_LOCK voralix_build_install)
  set_tests_properties(install_prefix package_deb package_convert package_version package_cleanup
    PROPERTIES LABELS install)
endif()
