# The box once more on a real X server without a window manager, where the keys do not come
# back to the window by themselves once the box has gone (the headless platform does not show it).
mnemora_x11_rerun(${_name} keysComeBackAfterTheBox 120)
# Escape and Alt+F4 pressed through the X server leave the box open, as a person presses them.
mnemora_x11_rerun(${_name} escapeAndCloseLeaveTheBoxOpen 120 escape)
# A window that goes by itself while another program (xmessage) has the keys leaves them there.
mnemora_x11_rerun(${_name} keysStayWithAnotherProgram 120 other_program)
