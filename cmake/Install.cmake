# Installing like any Linux tool: both programs, the desktop entry and icon of the window, the
# manual pages and the example file; CPack makes a .deb that declares its Debian dependencies.
include(GNUInstallDirs)
# Installing and packaging take what the build made; they do not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS quandrel quandrel-rdf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages carry the version and are installed compressed, as Debian keeps them.
find_program(QUANDREL_GZIP gzip)
foreach(page IN ITEMS quandrel quandrel-rdf)
  set(src ${CMAKE_SOURCE_DIR}/dist/man/${page}.1)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${src} ${out} @ONLY)
  if(QUANDREL_GZIP)
    add_custom_command(OUTPUT ${out}.gz
      COMMAND ${QUANDREL_GZIP} -9 -n -c ${out} > ${out}.gz
      DEPENDS ${src} ${out} VERBATIM)
    list(APPEND QUANDREL_MAN_PAGES ${out}.gz)
  else()
    list(APPEND QUANDREL_MAN_PAGES ${out})
  endif()
endforeach()
add_custom_target(quandrel_man ALL DEPENDS ${QUANDREL_MAN_PAGES})
install(FILES ${QUANDREL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET quandrel_mainwindow)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/quandrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/quandrel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/examples/library.ttl DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel)
# What Debian expects beside every package's files: the copyright file and the changelog (a native
# package's, compressed), and the overrides that say why a lintian warning does not apply.
install(FILES ${CMAKE_SOURCE_DIR}/dist/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel)
if(QUANDREL_GZIP)
  set(changelog_gz ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${QUANDREL_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/dist/debian/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/debian/changelog VERBATIM)
  add_custom_target(quandrel_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quandrel)

set(CPACK_PACKAGE_NAME quandrel)
set(CPACK_PACKAGE_VENDOR "Quandrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Load RDF files into PostgreSQL tables")
# Debian wants description lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Quandrel reads N-Triples, N-Quads, Turtle/N3, RDF/XML and JSON-LD files (one\nfile, every file of a folder, or an http(s) address) and loads them into\nPostgreSQL tables: as triples, one row per subject, or every statement as it\nis. A window sets conversions up; the command line runs them unattended.")
set(CPACK_PACKAGE_CONTACT "Quandrel developers <developers@quandrel.org>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quandrel)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
# The libraries the programs link (libpq, Qt, libcurl, libxml2, ...) become Depends through
# dpkg-shlibdeps; man-db reads the manual pages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db, postgresql-client")
include(CPack)
