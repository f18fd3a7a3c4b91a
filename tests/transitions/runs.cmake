# The show's transitions once more on a real X server without a window manager: the frames
# that reach the screen are timed, and the caption comes with its picture. Again on a screen of
# 3840x2160, where a frame's work on the window's thread grows with the picture.
mnemora_x11_rerun(${_name} framesOnScreen 300)
if(MNEMORA_XVFB_RUN)
  add_test(NAME ${_name}_x11_large_screen
    COMMAND sh -c "exec \"$0\" -a -n $(( 100 + $(od -An -N2 -tu2 /dev/urandom) % 800 )) -s '-screen 0 3840x2160x24' \"$1\" framesOnScreen"
            ${MNEMORA_XVFB_RUN} $<TARGET_FILE:${_name}>)
  set_tests_properties(${_name}_x11_large_screen PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300 RESOURCE_LOCK virtual_x_server)
endif()
