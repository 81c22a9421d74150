# A Windows program gets a version resource from the project's version and an
# application manifest, both made from the templates beside this file:
#   kestrafon_windows_resources(TARGET DESCRIPTION)
# The manifest declares longPathAware, so that paths longer than 260
# characters open on Windows 10 and later where the system allows them. It
# sets no activeCodePage: the narrow console and file names stay in the ANSI
# code page, as they always were.
function(kestrafon_windows_resources target description)
  set(KESTRAFON_RC_NAME "${target}")
  set(KESTRAFON_RC_FILE "$<TARGET_FILE_NAME:${target}>")
  # A double quote inside a resource string is written twice.
  string(REPLACE "\"" "\"\"" KESTRAFON_RC_DESCRIPTION "${description}")
  set(dir "${CMAKE_BINARY_DIR}/windows-resources/${target}")
  set(KESTRAFON_RC_MANIFEST "${dir}/${target}.exe.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows-manifest.xml.in"
    "${KESTRAFON_RC_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows-version.rc.in"
    "${dir}/${target}.rc.in" @ONLY)
  # The file name comes from the target, known only at generate time.
  file(GENERATE OUTPUT "${dir}/${target}.rc" INPUT "${dir}/${target}.rc.in")
  target_sources(${target} PRIVATE "${dir}/${target}.rc")
  set_property(SOURCE "${dir}/${target}.rc" TARGET_DIRECTORY ${target}
    APPEND PROPERTY OBJECT_DEPENDS "${KESTRAFON_RC_MANIFEST}")
endfunction()
