# The layer table that CMake wrote from the libraries' links.
set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT "MNEMORA_LAYERS=${CMAKE_CURRENT_BINARY_DIR}/layers.txt")
# The built libraries whose symbols say who changes files and rows, one "name path" a line, and
# the compile line of a window library, for code planted by the test.
set(_built "")
foreach(_lib ${MNEMORA_LIBS} mnemora_installer)
  string(APPEND _built "${_lib} $<TARGET_FILE:${_lib}>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/built_libraries.txt CONTENT "${_built}")
set(_window mnemora_viewer)
string(REPLACE " " "\n" _release "${CMAKE_CXX_FLAGS_RELEASE}")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/window_compile.txt CONTENT
"${CMAKE_CXX_COMPILER}
-std=gnu++20
${_release}
-fPIC
-I$<JOIN:$<TARGET_PROPERTY:${_window},INCLUDE_DIRECTORIES>,\n-I>
-D$<JOIN:$<TARGET_PROPERTY:${_window},COMPILE_DEFINITIONS>,\n-D>
$<JOIN:$<TARGET_PROPERTY:${_window},COMPILE_OPTIONS>,\n>
")
set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT
  "MNEMORA_LIBRARIES=${CMAKE_CURRENT_BINARY_DIR}/built_libraries.txt"
  "MNEMORA_NM=${CMAKE_NM}"
  "MNEMORA_WINDOW_COMPILE=${CMAKE_CURRENT_BINARY_DIR}/window_compile.txt")
