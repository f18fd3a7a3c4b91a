# Fails when PROGRAM holds a symbol that contains one of the texts in FORBIDDEN (C++ names as nm
# shows them demangled). PRESENT must be found in REFERENCE, which proves the names are read the
# way they are written (a program built from the same sources that does link that code).
#   cmake -DNM=nm -DPROGRAM=<file> -DFORBIDDEN="a::;b::" -DREFERENCE=<file> -DPRESENT=a:: -P CheckSymbols.cmake
if(NOT NM)
  set(NM nm)
endif()

function(read_symbols file out)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR _symbols STREQUAL "")
    message(FATAL_ERROR "cannot read the symbols of ${file}: ${_err}")
  endif()
  set(${out} "${_symbols}" PARENT_SCOPE)
endfunction()

if(REFERENCE AND PRESENT)
  read_symbols(${REFERENCE} _reference)
  string(FIND "${_reference}" "${PRESENT}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${REFERENCE} has no symbol with \"${PRESENT}\": the check cannot see what it looks for")
  endif()
endif()

read_symbols(${PROGRAM} _symbols)
set(_found "")
foreach(_text IN LISTS FORBIDDEN)
  string(FIND "${_symbols}" "${_text}" _at)
  if(NOT _at EQUAL -1)
    list(APPEND _found "${_text}")
  endif()
endforeach()
if(_found)
  message(FATAL_ERROR "${PROGRAM} links code it must not carry: ${_found}")
endif()
message(STATUS "${PROGRAM}: none of ${FORBIDDEN}")
