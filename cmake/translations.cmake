# The catalogs of translations: each po/LANG.po is compiled into
# locale/LANG/LC_MESSAGES/voralix.mo in the build tree, where the programs
# and tests of the build tree find them, and installed into share/locale.
# scripts/translations.sh extracts the texts into po/voralix.pot.
find_program(VORALIX_MSGFMT msgfmt)
if(NOT VORALIX_MSGFMT)
  message(FATAL_ERROR "msgfmt not found: install Debian's gettext package (scripts/install-deps.sh)")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS VORALIX_LANGUAGES REGEX "^[a-zA-Z_@]+$")
set(VORALIX_CATALOGS)
foreach(language IN LISTS VORALIX_LANGUAGES)
  set(po ${PROJECT_SOURCE_DIR}/po/${language}.po)
  set(mo ${VORALIX_BUILD_LOCALEDIR}/${language}/LC_MESSAGES/voralix.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORALIX_BUILD_LOCALEDIR}/${language}/LC_MESSAGES
    COMMAND ${VORALIX_MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po} VERBATIM)
  list(APPEND VORALIX_CATALOGS ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(voralix_catalogs ALL DEPENDS ${VORALIX_CATALOGS})
