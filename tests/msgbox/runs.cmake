# The box once more on a real X server without a window manager, where the keys do not come
# back to the window by themselves once the box has gone (the headless platform does not show it).
mnemora_x11_rerun(${_name} keysComeBackAfterTheBox 120)
