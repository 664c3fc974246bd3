# The release is stated once, by the first entry of debian/changelog: its
# upstream version becomes the project's version (both programs' --version,
# the manual pages, the newest release of the AppStream metainfo) and its
# date the date of that release. Sets HALVORN_RELEASE_VERSION and
# HALVORN_RELEASE_DATE (YYYY-MM-DD); read before project(), which takes the
# version.
#
# The first entry is "NAME (VERSION) DISTRIBUTIONS; urgency=..." and ends in
# the trailer " -- MAINTAINER  DAY, DD MON YYYY HH:MM:SS +ZZZZ". VERSION is
# [EPOCH:]UPSTREAM[-REVISION]; the date is the day the trailer names, in the
# time zone it was written in.

set(_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
cmake_path(NORMAL_PATH _changelog)
if(NOT EXISTS ${_changelog})
    message(FATAL_ERROR "${_changelog} is missing: its first entry gives the version and date of the release")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})

file(STRINGS ${_changelog} _first_line LIMIT_COUNT 1)
if(NOT _first_line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^) ]+)\\) ")
    message(FATAL_ERROR "${_changelog}: the first line names no version: ${_first_line}")
endif()
set(_version ${CMAKE_MATCH_1})
string(REGEX REPLACE "^[0-9]+:" "" _version ${_version})
string(REGEX REPLACE "-[^-]*$" "" _version ${_version})
if(NOT _version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "${_changelog}: the upstream version \"${_version}\" is not up to four numbers "
                        "joined by dots, as CMake's project() takes it")
endif()
set(HALVORN_RELEASE_VERSION ${_version})

# The trailer of the first entry is the first line that starts with " -- ".
file(STRINGS ${_changelog} _trailer REGEX "^ -- " LIMIT_COUNT 1)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT _trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${_changelog}: the first entry's trailer gives no date: ${_trailer}")
endif()
set(_day ${CMAKE_MATCH_1})
set(_year ${CMAKE_MATCH_3})
list(FIND _months ${CMAKE_MATCH_2} _month)
if(_month LESS 0)
    message(FATAL_ERROR "${_changelog}: \"${CMAKE_MATCH_2}\" is no month: ${_trailer}")
endif()
math(EXPR _month "${_month} + 1")
string(LENGTH ${_day} _day_digits)
if(_day_digits EQUAL 1)
    set(_day 0${_day})
endif()
if(_month LESS 10)
    set(_month 0${_month})
endif()
set(HALVORN_RELEASE_DATE ${_year}-${_month}-${_day})
