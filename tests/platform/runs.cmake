# The window's image is the X server's shared memory there, not the headless platform's.
if(_name STREQUAL "tst_windowpaint")
  mnemora_x11_rerun(${_name} windowImageIsInMemoryBeforeTheFirstPaint 120)
endif()
