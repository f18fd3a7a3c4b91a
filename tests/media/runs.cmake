# The tests build GStreamer elements of their own (StallingDemuxer.cpp): GStreamer itself.
target_link_libraries(${_name} PRIVATE PkgConfig::GST)

# The media tests once more with the sound server pointing nowhere: no audio output, and
# every movie, sound and voice note must still play silently to its end.
add_test(NAME ${_name}_no_audio COMMAND ${_name})
set_tests_properties(${_name}_no_audio PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_TEST_AUDIO=none"
  TIMEOUT 900)

# One load in a fresh program, for the cold-load and missing-decoder tests.
add_executable(media_coldload ${_dir}/coldload/main.cpp)
target_link_libraries(media_coldload PRIVATE mnemora_media)
target_include_directories(media_coldload PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
# Twenty fresh programs per kind beside a busy loop on every core take minutes on a loaded
# machine: a test function gets a quarter of an hour (a hung load is caught by its own minute).
set_tests_properties(${_name} PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_MEDIA_COLDLOAD=$<TARGET_FILE:media_coldload>;MNEMORA_MEDIA_NOGST=$<TARGET_FILE:media_nogst>;MNEMORA_MEDIA_EXIT=$<TARGET_FILE:media_exitcheck>;QTEST_FUNCTION_TIMEOUT=900000"
  TIMEOUT 3000)
add_dependencies(${_name} media_coldload)

# The movie and sound tables on a virtual X server, where real windows meet the media.
mnemora_x11_rerun(${_name} "moviesPlayInACell soundsPlay" 900)

# The window's longest stretch is measured here: these runs get the machine to themselves.
set_tests_properties(${_name} ${_name}_no_audio PROPERTIES RUN_SERIAL TRUE)
if(MNEMORA_XVFB_RUN)
  set_tests_properties(${_name}_x11 PROPERTIES RUN_SERIAL TRUE)
endif()

# Loaded ahead of the one-load program, it refuses GStreamer's libraries: the test of a machine
# without them.
add_library(media_nogst MODULE ${_dir}/nogst/shim.cpp)
target_link_libraries(media_nogst PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(${_name} media_nogst)

# A program that ends while movies load and play, for the clean-exit test.
add_executable(media_exitcheck ${_dir}/exitcheck/main.cpp)
target_link_libraries(media_exitcheck PRIVATE mnemora_media)
target_include_directories(media_exitcheck PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_dependencies(${_name} media_exitcheck)
