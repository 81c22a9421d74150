# Makes the Debian package's documentation from the project's own files:
#   copyright     machine-readable, from LICENSE
#   changelog.gz  Debian's changelog format, from CHANGELOG.md
# cmake -DCHANGELOG=CHANGELOG.md -DLICENSE=LICENSE -DPACKAGE=kestrafon
#       -DMAINTAINER="Name <address>" -DGZIP=gzip -DOUTPUT_DIR=dir -P debian-docs.cmake
#
# CHANGELOG.md holds entries "## VERSION - YYYY-MM-DD", each with items
# "- text" continued on lines indented by two spaces; anything else in an
# entry is an error, so that the Debian changelog never drops a line.

# Every line of FILE, empty ones included, into the list variable OUT. A
# semicolon or bracket in the text would split or join list elements, so
# they travel as placeholders; put_back() restores them.
function(read_lines file out)
  file(READ "${file}" text)
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(put_back var)
  string(REPLACE "@SEMICOLON@" ";" text "${${var}}")
  string(REPLACE "@OPEN@" "[" text "${text}")
  string(REPLACE "@CLOSE@" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# "Tue, 22 Dec 2026 12:00:00 +0000" for DATE "2026-12-22": the day of the
# week by Zeller's congruence, which string(TIMESTAMP) cannot give for a
# date other than now. Noon, so the date reads the same in every zone.
function(rfc2822_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${CHANGELOG}: '${date}' is not a date YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  # 0 = Saturday, 1 = Sunday, ...
  math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(days Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

foreach(var CHANGELOG LICENSE PACKAGE MAINTAINER GZIP OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-docs.cmake needs -D${var}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

# changelog: one Debian entry per Markdown entry, newest first as in the file.
read_lines("${CHANGELOG}" lines)
set(debian "")
set(version "")
set(trailer "")
set(items 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) - (.*)$")
    if(version AND items EQUAL 0)
      message(FATAL_ERROR "${CHANGELOG}: version ${version} has no items")
    endif()
    string(APPEND debian "${trailer}")
    set(version "${CMAKE_MATCH_1}")
    rfc2822_date("${CMAKE_MATCH_2}" date)
    string(APPEND debian "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    set(items 0)
  elseif(NOT version OR line STREQUAL "")
    # The preamble before the first entry, and the blank lines between items.
  elseif(line MATCHES "^- (.+)$")
    string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
    math(EXPR items "${items} + 1")
  elseif(line MATCHES "^  ([^ ].*)$" AND items GREATER 0)
    string(APPEND debian "    ${CMAKE_MATCH_1}\n")
  else()
    put_back(line)
    message(FATAL_ERROR "${CHANGELOG}: not an item or its continuation: '${line}'")
  endif()
endforeach()
if(NOT version)
  message(FATAL_ERROR "${CHANGELOG}: no entry '## VERSION - YYYY-MM-DD'")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
string(APPEND debian "${trailer}")
put_back(debian)
file(WRITE "${OUTPUT_DIR}/changelog" "${debian}")
# -n: no name or time in the gzip header, so the file is the same every build.
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT_DIR}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} -9nf ${OUTPUT_DIR}/changelog failed: ${status}")
endif()

# copyright: the holder from LICENSE's "Copyright (c) YEAR HOLDER" line, the
# licence text after it as the License paragraph (an empty line becomes " .").
# Debian calls the MIT licence of this wording "Expat".
read_lines("${LICENSE}" lines)
set(notice "")
set(text "")
foreach(line IN LISTS lines)
  if(NOT notice)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(notice "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND text "\n .")
  else()
    string(APPEND text "\n ${line}")
  endif()
endforeach()
if(NOT notice)
  message(FATAL_ERROR "${LICENSE}: no line 'Copyright (c) YEAR HOLDER'")
endif()
string(REGEX REPLACE "^\n \\." "" text "${text}")
string(REGEX REPLACE "(\n \\.)+$" "" text "${text}")
put_back(text)
put_back(notice)
file(WRITE "${OUTPUT_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PACKAGE}
Upstream-Contact: ${MAINTAINER}

Files: *
Copyright: ${notice}
License: Expat${text}
")
