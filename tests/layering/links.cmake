set(_links Qt6::Core)
# The test reads the symbols of every built library: they are built first.
add_dependencies(${_name} ${MNEMORA_LIBS} mnemora_installer)
