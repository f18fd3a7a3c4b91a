# The media tests once more with the sound server pointing nowhere: no audio output, and
# every movie, sound and voice note must still play silently to its end.
add_test(NAME ${_name}_no_audio COMMAND ${_name})
set_tests_properties(${_name}_no_audio PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_TEST_AUDIO=none"
  TIMEOUT 600)
