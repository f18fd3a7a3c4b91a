# Each kill starts a fresh program and waits for it to reach its point: on a machine busy with
# other suites a table of kills takes minutes, so a test function gets a quarter of an hour (a
# child that hangs is still killed after its own few seconds).
set_tests_properties(${_name} PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MNEMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MNEMORA_INSTALLER=$<TARGET_FILE:Quenby>;MNEMORA_PROGRAM_DIR=$<TARGET_FILE_DIR:Tagmill>;QTEST_FUNCTION_TIMEOUT=900000"
  TIMEOUT 1800)
