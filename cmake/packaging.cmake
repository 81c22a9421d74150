# Installing the man page and building the Debian package:
#   cmake --install build [--prefix DIR]
#   cd build && cpack -G DEB

# Debian installs man pages compressed (gzip -9n keeps the file the same from
# build to build); without gzip the page is installed as it is.
set(KESTRAFON_MAN_PAGE "${PROJECT_SOURCE_DIR}/man/kestrafon.1")
find_program(KESTRAFON_GZIP gzip)
if(KESTRAFON_GZIP)
  set(man_page_gz "${PROJECT_BINARY_DIR}/kestrafon.1.gz")
  add_custom_command(OUTPUT "${man_page_gz}"
    COMMAND "${KESTRAFON_GZIP}" -9n -c "${KESTRAFON_MAN_PAGE}" > "${man_page_gz}"
    DEPENDS "${KESTRAFON_MAN_PAGE}"
    COMMENT "Compressing the man page")
  add_custom_target(kestrafon_man_page ALL DEPENDS "${man_page_gz}")
  install(FILES "${man_page_gz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  install(FILES "${KESTRAFON_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

set(CPACK_PACKAGE_NAME kestrafon)
set(CPACK_PACKAGE_VENDOR "The kestrafon developers")
set(CPACK_PACKAGE_CONTACT "The kestrafon developers <${KESTRAFON_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list the dynamic behaviour of TTCN-MP test suites")
set(CPACK_PACKAGE_DESCRIPTION
    "kestrafon reads one TTCN test suite (ISO/IEC 9646-3) in its machine-processable
form, TTCN-MP, finds its dynamic part and writes kestrafon.lst: every test case
and test step with its heading and one numbered row per behaviour line, with
label, indentation, statement, constraint reference and verdict, for reading
in any text editor.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the binary really links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
