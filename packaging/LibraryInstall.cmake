# The XML library, the cipher and the reading side of a protected pair, for other programs: static
# libraries, their public headers only, a CMake package and a pkg-config file (component
# `library`).
include(CMakePackageConfigHelpers)

set(TORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/torvane)
set(TORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TorvaneXml)

# The public headers: the XML library's include folder, the cipher's header and the reading
# side's ProtectedConfig.h. Everything else in the folders is the libraries' own.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/xml/include/
  DESTINATION ${TORVANE_INSTALL_INCLUDEDIR} COMPONENT library)
install(FILES
  ${PROJECT_SOURCE_DIR}/cipher/TextCipher.h
  ${PROJECT_SOURCE_DIR}/app/core/ProtectedConfig.h
  DESTINATION ${TORVANE_INSTALL_INCLUDEDIR} COMPONENT library)

set_target_properties(torvane_xml PROPERTIES EXPORT_NAME TorvaneXml)
set_target_properties(torvane_cipher PROPERTIES EXPORT_NAME Cipher)
set_target_properties(torvane_core PROPERTIES EXPORT_NAME Protected)
install(TARGETS torvane_xml torvane_cipher torvane_core
  EXPORT TorvaneXmlTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  INCLUDES DESTINATION ${TORVANE_INSTALL_INCLUDEDIR})
install(EXPORT TorvaneXmlTargets NAMESPACE TorvaneXml:: DESTINATION ${TORVANE_INSTALL_CMAKEDIR}
  COMPONENT library)

configure_package_config_file(TorvaneXmlConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TorvaneXmlConfig.cmake
  INSTALL_DESTINATION ${TORVANE_INSTALL_CMAKEDIR})
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TorvaneXmlConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TorvaneXmlConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TorvaneXmlConfigVersion.cmake
  DESTINATION ${TORVANE_INSTALL_CMAKEDIR} COMPONENT library)

# The .pc file names the prefix the library is installed under, which is known only when it is
# installed (a test installs it into a temporary prefix, the package under /usr): it is written
# then, so that pkg-config gives plain -I<prefix>/include/torvane and -L<prefix>/lib/... flags.
set(TORVANE_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(CODE "
  set(TORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(TORVANE_PC_INCLUDEDIR \"${TORVANE_INSTALL_INCLUDEDIR}\")
  set(TORVANE_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(TORVANE_PC_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/torvanexml.pc.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/torvanexml.pc\" @ONLY)"
  COMPONENT library)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/torvanexml.pc DESTINATION ${TORVANE_PKGCONFIGDIR}
  COMPONENT library)
