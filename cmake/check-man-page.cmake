# cmake -DGROFF=groff -DPAGE=man/kestrafon.1 -DVERSION=1.3.0 -P check-man-page.cmake
# Fails on any warning or error groff gives for the page, on a page that
# renders to nothing, and on a title line that names another version (as
# "kestrafon VERSION", the package, or "NAME VERSION", the page's program).
if(NOT GROFF)
  message(FATAL_ERROR "groff not found (Debian: groff-base)")
endif()
execute_process(COMMAND "${GROFF}" -ww -man -Tutf8 -P-bou "${PAGE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww -man -Tutf8 ${PAGE} (status ${status}):\n${warnings}")
endif()
if(NOT text MATCHES "EXIT STATUS")
  message(FATAL_ERROR "${PAGE} renders without its EXIT STATUS section")
endif()
get_filename_component(program "${PAGE}" NAME_WLE)
string(REPLACE "." "\\." version_pattern "${VERSION}")
file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"(kestrafon|${program}) ${version_pattern}\"")
  message(FATAL_ERROR "${PAGE}: the .TH line does not name kestrafon ${VERSION}: ${title}")
endif()
