# The layer table that CMake wrote from the libraries' links.
set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT "MNEMORA_LAYERS=${CMAKE_CURRENT_BINARY_DIR}/layers.txt")
