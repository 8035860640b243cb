# The programs' desktop integration and documentation: the desktop entry, the icons in the
# hicolor sizes and the AppStream metainfo of the window (component `window`), and the man pages,
# each with its program (torvane.1 in `cli`, TorvaneGuard.1 in `window`).
set(TORVANE_APP_ID org.torvaneguard.TorvaneGuard)

if(TORVANE_BUILD_GUI)
  install(FILES ${TORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT window)
  install(FILES ${TORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT window)

  # The PNG sizes are rendered from the SVG once and kept in icons/, so the build needs no
  # renderer.
  install(DIRECTORY icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
    COMPONENT window FILES_MATCHING PATTERN "*.png")
  install(FILES ${PROJECT_SOURCE_DIR}/app/gui/resources/torvaneguard.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
endif()

# Gzipped with the highest level and without a time stamp, as Debian wants them.
function(torvane_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nkf ${source}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(man_pages)
foreach(page component IN ZIP_LISTS TORVANE_MAN_PAGES TORVANE_MAN_COMPONENTS)
  configure_file(man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
  torvane_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  list(APPEND man_pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${component})
endforeach()
configure_file(changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog COPYONLY)
torvane_gzip(${CMAKE_CURRENT_BINARY_DIR}/doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(torvane_gzipped_docs ALL
  DEPENDS ${man_pages} ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)

# Each Debian package carries its copyright and changelog in its own doc folder.
foreach(component package IN ZIP_LISTS TORVANE_COMPONENTS TORVANE_DEB_PACKAGES)
  install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
