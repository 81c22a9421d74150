# Every man page renders without a single groff warning (-ww turns all on).
# The pages are the same for every target, so a cross build leaves them out.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(KESTRAFON_GROFF groff)
  foreach(program IN LISTS KESTRAFON_PROGRAMS)
    add_test(NAME ManPage.RendersWithoutWarnings/${program}
      COMMAND "${CMAKE_COMMAND}" "-DGROFF=${KESTRAFON_GROFF}"
              "-DPAGE=${PROJECT_SOURCE_DIR}/man/${program}.1" "-DVERSION=${PROJECT_VERSION}"
              -P "${PROJECT_SOURCE_DIR}/cmake/check-man-page.cmake")
  endforeach()
endif()
