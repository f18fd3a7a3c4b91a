# The box once more on a real X server without a window manager, where the keys do not come
# back to the window by themselves once the box has gone (the headless platform does not show it).
mnemora_x11_rerun(${_name} keysComeBackAfterTheBox 120)
# Escape and Alt+F4 pressed through the X server leave a question open, as a person presses them;
# Escape answers a message with OK alone.
mnemora_x11_rerun(${_name} "escapeAndCloseLeaveTheBoxOpen escapeAnswersAMessage" 120 escape)
# A window that goes by itself while another program (xmessage) has the keys leaves them there.
mnemora_x11_rerun(${_name} keysStayWithAnotherProgram 120 other_program)
# The box under the openbox window manager, which offers every dialog its own minimise and
# maximise buttons, whatever the dialog asks for.
if(MNEMORA_XVFB_RUN)
  add_test(NAME ${_name}_x11_openbox
    COMMAND ${PROJECT_SOURCE_DIR}/tests/screenfit/on_x.sh 1280x1024 openbox $<TARGET_FILE:${_name}> boxIsADialogWindow)
  set_tests_properties(${_name}_x11_openbox PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 120 RESOURCE_LOCK virtual_x_server)
endif()
# A box and its dialog gone in one turn: the keys come back to the window the dialog was opened
# from, under openbox and without a window manager.
if(MNEMORA_XVFB_RUN)
  foreach(_wm openbox nowm)
    add_test(NAME ${_name}_x11_focus_${_wm}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/screenfit/on_x.sh 1280x800 ${_wm} $<TARGET_FILE:${_name}>
              firstWindowTakesTheKeys keysComeBackAfterABoxAndItsDialog keysComeBackAfterTheBox
              keysStayWithAnotherProgram)
    set_tests_properties(${_name}_x11_focus_${_wm} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT 180 RESOURCE_LOCK virtual_x_server)
  endforeach()
endif()
