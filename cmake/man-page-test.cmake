# The man page renders without a single groff warning (-ww turns all on).
# The page is the same for every target, so a cross build leaves it out.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(KESTRAFON_GROFF groff)
  add_test(NAME ManPage.RendersWithoutWarnings
    COMMAND "${CMAKE_COMMAND}" "-DGROFF=${KESTRAFON_GROFF}" "-DPAGE=${KESTRAFON_MAN_PAGE}"
            "-DVERSION=${PROJECT_VERSION}"
            -P "${PROJECT_SOURCE_DIR}/cmake/check-man-page.cmake")
endif()
