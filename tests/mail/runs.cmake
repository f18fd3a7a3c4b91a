# The login kept in the desktop keyring: the mail tests' keyring case once more on a session bus
# of its own, which lives until the test program has ended (a bus that goes away under a program
# ends it). The case starts the keyring on that bus and ends it by its process id.
find_program(MNEMORA_DBUS_RUN_SESSION dbus-run-session)
if(MNEMORA_DBUS_RUN_SESSION)
  add_test(NAME ${_name}_keyring COMMAND ${MNEMORA_DBUS_RUN_SESSION} -- $<TARGET_FILE:${_name}> keyringKeepsLogin keyringThatDoesNotAnswer)
  set_tests_properties(${_name}_keyring PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_PRIVATE_BUS=1"
    TIMEOUT 300)
endif()
