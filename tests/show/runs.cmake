# The music window and the recorder once more with the sound server pointing nowhere: music
# plays silently, and the recorder says there is no input instead of recording.
add_test(NAME ${_name}_no_audio COMMAND ${_name})
set_tests_properties(${_name}_no_audio PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_TEST_AUDIO=none"
  TIMEOUT 600)

# The music window once more on a real X server without a window manager, where nothing
# minimises it.
mnemora_x11_rerun(${_name} musicOutOfSightWithoutWindowManager 120)
