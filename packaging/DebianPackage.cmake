# `cpack -G DEB` in a Release build makes one Debian package per install component:
# torvane_<version>_<arch>.deb (the command line, no desktop), torvaneguard_<version>_<arch>.deb
# (the window) and libtorvanexml-dev_<version>_<arch>.deb (the library); scripts/package does
# both steps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VENDOR "TorvaneGuard developers")
set(CPACK_PACKAGE_CONTACT "TorvaneGuard developers <dev@torvaneguard.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install runs under DESTDIR with the real prefix, so the .pc file names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL ${TORVANE_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime packages the programs need, as dpkg-shlibdeps finds them from the ELF files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME torvane)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Keep an XML configuration from casual readers (command line)
torvane seals an XML configuration into a pair of files: the configuration
encrypted as hex digits, and a small pointer file that names it and carries
the password for the program that reads it. It also opens, edits, re-keys
and checks such pairs, from a terminal, a script or CI, without a desktop.

The protection keeps the text from casual reading only: anyone who can read
both files can read the configuration.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME torvaneguard)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
# The editor's text font ("Courier New" resolves to Liberation Mono) is not found by shlibdeps.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-liberation2, torvane (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "Keep an XML configuration from casual readers (window)
TorvaneGuard writes an XML configuration as a pair of files: the configuration
encrypted as hex digits, and a small pointer file that names it and carries
the password for the program that reads it. Its window has a
syntax-highlighting XML editor that checks the text while you type; the
command line program comes with the torvane package.

The protection keeps the text from casual reading only: anyone who can read
both files can read the configuration.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtorvanexml-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
# Static libraries: programs that link them also link ICU.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libicu-dev")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "XML library and text cipher of TorvaneGuard (development files)
A C++20 XML library (documents, typed attributes, text and binary forms), the
text cipher of TorvaneGuard and the reader of its protected configurations,
as static libraries with their headers, a CMake package
(find_package(TorvaneXml)) and a pkg-config file (torvanexml).")

include(CPack)
