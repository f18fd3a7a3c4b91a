set(_links Qt6::Core)
