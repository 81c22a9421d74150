# Installing the programs, their man pages and the package's documents, and
# building the Debian package:
#   cmake --install build [--prefix DIR]
#   cd build && cpack -G DEB          (scripts/build-package: with Debian's flags)
# Every program named in KESTRAFON_PROGRAMS gets the same treatment.
include(GNUInstallDirs)
include(cmake/windows-resources.cmake)

# Debian installs man pages and changelogs compressed (gzip -9n keeps the
# file the same from build to build); without gzip the page is installed as
# it is.
find_program(KESTRAFON_GZIP gzip)

# "list the dynamic behaviour of ..." from the NAME line of a man page, for
# the Windows version resource.
function(kestrafon_man_page_summary page out)
  file(STRINGS "${page}" lines)
  set(${out} "" PARENT_SCOPE)
  set(in_name FALSE)
  foreach(line IN LISTS lines)
    if(in_name)
      string(REGEX REPLACE "^[^ ]+ \\\\- " "" summary "${line}")
      string(REPLACE "\\-" "-" summary "${summary}")
      set(${out} "${summary}" PARENT_SCOPE)
      return()
    endif()
    if(line STREQUAL ".SH NAME")
      set(in_name TRUE)
    endif()
  endforeach()
endfunction()

set(KESTRAFON_MAN_PAGES "")
foreach(program IN LISTS KESTRAFON_PROGRAMS)
  set(page "${PROJECT_SOURCE_DIR}/man/${program}.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "${program} has no man page man/${program}.1")
  endif()
  list(APPEND KESTRAFON_MAN_PAGES "${page}")

  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(WIN32)
    kestrafon_man_page_summary("${page}" summary)
    kestrafon_windows_resources(${program} "${summary}")
    # The released .exe carries no symbols; a Debug or RelWithDebInfo build
    # keeps them for the debugger.
    if(MINGW)
      target_link_options(${program} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
    endif()
  elseif(CMAKE_STRIP)
    # A stripping install (cpack's, or cmake --install --strip) also drops the
    # compiler's .comment and .note sections, as Debian's dh_strip does.
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()

  if(KESTRAFON_GZIP)
    set(page_gz "${PROJECT_BINARY_DIR}/man/${program}.1.gz")
    add_custom_command(OUTPUT "${page_gz}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND "${KESTRAFON_GZIP}" -9n -c "${page}" > "${page_gz}"
      DEPENDS "${page}"
      COMMENT "Compressing the man page ${program}(1)")
    add_custom_target(${program}_man_page ALL DEPENDS "${page_gz}")
    install(FILES "${page_gz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  else()
    install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME kestrafon)
set(CPACK_PACKAGE_VENDOR "The kestrafon developers")
set(CPACK_PACKAGE_CONTACT "The kestrafon developers <${KESTRAFON_CONTACT}>")

# /usr/share/doc/kestrafon: copyright (machine-readable) from LICENSE and
# changelog.gz (Debian's format) from CHANGELOG.md.
if(KESTRAFON_GZIP)
  set(doc_dir "${PROJECT_BINARY_DIR}/doc")
  add_custom_command(OUTPUT "${doc_dir}/copyright" "${doc_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
      "-DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE" "-DPACKAGE=${CPACK_PACKAGE_NAME}"
      "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" "-DGZIP=${KESTRAFON_GZIP}"
      "-DOUTPUT_DIR=${doc_dir}" -P "${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/LICENSE"
      "${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake"
    COMMENT "Making copyright and changelog.gz from LICENSE and CHANGELOG.md"
    VERBATIM)
  add_custom_target(kestrafon_docs ALL DEPENDS "${doc_dir}/copyright" "${doc_dir}/changelog.gz")
  install(FILES "${doc_dir}/copyright" "${doc_dir}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# The example suite with its listing and its page, as the man pages'
# examples use them: share/doc/kestrafon/examples.
install(FILES "${PROJECT_SOURCE_DIR}/examples/sample.mp"
  "${PROJECT_SOURCE_DIR}/tests/fixtures/sample.lst"
  "${PROJECT_SOURCE_DIR}/tests/fixtures/sample.html"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list the dynamic behaviour of TTCN-MP test suites")
set(CPACK_PACKAGE_DESCRIPTION
    "kestrafon reads one TTCN test suite (ISO/IEC 9646-3) in its machine-processable
form, TTCN-MP, finds its dynamic part and writes kestrafon.lst: every test case
and test step with its heading and one numbered row per behaviour line, with
label, indentation, statement, constraint reference and verdict, for reading
in any text editor. kestrafon-html writes the same rows as one self-contained
web page, with an index of the tests and links from each attach to its test
step or local tree and from each GOTO to its row. kestrafon-tags writes a tags
file of every test case, test step, default, local tree and label for Vim or
Emacs (TAGS), so that the editor jumps from a name to its definition.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
# The same modes whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The archive members' times from the last commit, read when cpack runs.
configure_file("${PROJECT_SOURCE_DIR}/cmake/cpack-project-config.cmake.in"
  "${PROJECT_BINARY_DIR}/cpack-project-config.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack-project-config.cmake")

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
