# The box once more on a real X server without a window manager, where the keys do not come
# back to the window by themselves once the box has gone (the headless platform does not show it).
find_program(MNEMORA_XVFB_RUN xvfb-run)
if(MNEMORA_XVFB_RUN)
  add_test(NAME ${_name}_x11
    COMMAND sh -c "exec \"$0\" -a -n $(( 100 + $(od -An -N2 -tu2 /dev/urandom) % 800 )) -s '-screen 0 1280x1024x24' \"$1\" keysComeBackAfterTheBox"
            ${MNEMORA_XVFB_RUN} $<TARGET_FILE:${_name}>)
  set_tests_properties(${_name}_x11 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 120 RESOURCE_LOCK virtual_x_server)
endif()
