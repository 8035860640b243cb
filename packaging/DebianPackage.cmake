# `cpack -G DEB` in a Release build makes torvaneguard_<version>_<arch>.deb (the programs) and
# libtorvanexml-dev_<version>_<arch>.deb (the library); scripts/package does both steps.
set(CPACK_GENERATOR DEB)
list(GET TORVANE_DEB_PACKAGES 0 CPACK_PACKAGE_NAME)
set(CPACK_PACKAGE_VENDOR "TorvaneGuard developers")
set(CPACK_PACKAGE_CONTACT "TorvaneGuard developers <dev@torvaneguard.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL ${TORVANE_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime packages the programs need, as dpkg-shlibdeps finds them from the ELF files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

list(GET TORVANE_DEB_PACKAGES 0 CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# The editor's text font ("Courier New" resolves to Liberation Mono) is not found by shlibdeps.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "Protect an XML configuration with a password
TorvaneGuard writes an XML configuration as a pair of files: the configuration
encrypted as hex digits, and a small pointer file that names it and carries
the password for the program that reads it. The window program has a
syntax-highlighting XML editor that checks the text while you type; the
command line program torvane seals, opens, edits, re-keys and checks
configurations from scripts.

The protection keeps the text from casual reading only: anyone who can read
both files can read the configuration.")

list(GET TORVANE_DEB_PACKAGES 1 CPACK_DEBIAN_LIBRARY_PACKAGE_NAME)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
# Static libraries: programs that link them also link ICU and libexpat.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libicu-dev, libexpat1-dev")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "XML library and text cipher of TorvaneGuard (development files)
A C++20 XML library (documents, typed attributes, text and binary forms), the
text cipher of TorvaneGuard and the reader of its protected configurations,
as static libraries with their headers, a CMake package
(find_package(TorvaneXml)) and a pkg-config file (torvanexml).")

include(CPack)
