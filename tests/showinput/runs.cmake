# The show's sound once more with the sound server pointing nowhere: the players play silently
# and the show finds no sound output.
add_test(NAME ${_name}_no_audio COMMAND ${_name})
set_tests_properties(${_name}_no_audio PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_TEST_AUDIO=none"
  TIMEOUT 600)
