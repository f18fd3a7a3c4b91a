# Movies and sounds in a cell once more on a real X server, where the first movie a program
# plays meets the media backend cold (the headless platform does not show that failure).
find_program(MNEMORA_XVFB_RUN xvfb-run)
if(MNEMORA_XVFB_RUN)
  add_test(NAME ${_name}_x11
    COMMAND sh -c "exec \"$0\" -a -n $(( 100 + $(od -An -N2 -tu2 /dev/urandom) % 800 )) -s '-screen 0 1280x1024x24' \"$1\" filesInTurnPlay"
            ${MNEMORA_XVFB_RUN} $<TARGET_FILE:${_name}>)
  set_tests_properties(${_name}_x11 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300 RESOURCE_LOCK virtual_x_server)
endif()
