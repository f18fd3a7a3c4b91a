# The window's image is the X server's shared memory there, not the headless platform's; the
# pointers are the X server's.
if(_name STREQUAL "tst_windowpaint")
  mnemora_x11_rerun(${_name} "windowImageIsInMemoryBeforeTheFirstPaint pointersMadeAheadLeaveNoWindow" 120)
endif()
