# Fails when PROGRAM names one of the libraries in FORBIDDEN among those the loader brings in
# with it (its NEEDED entries and theirs, as ldd lists them): such a library is loaded and
# relocated at every start. PRESENT must be among them, which proves the list is read.
#   cmake -DPROGRAM=<file> -DFORBIDDEN="libcurl;libsane" -DPRESENT=libQt6Core -P CheckNeeded.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE _libraries RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR _libraries STREQUAL "")
  message(FATAL_ERROR "cannot list the libraries of ${PROGRAM}: ${_err}")
endif()
string(FIND "${_libraries}" "${PRESENT}" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} loads no ${PRESENT}: the check cannot see what it looks for")
endif()
set(_found "")
foreach(_name IN LISTS FORBIDDEN)
  string(FIND "${_libraries}" "${_name}." _at)
  if(NOT _at EQUAL -1)
    list(APPEND _found "${_name}")
  endif()
endforeach()
if(_found)
  message(FATAL_ERROR "${PROGRAM} loads at its start what it loads at first use: ${_found}")
endif()
message(STATUS "${PROGRAM}: none of ${FORBIDDEN} at the start")
