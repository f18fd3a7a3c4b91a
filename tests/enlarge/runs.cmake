# The window without a window manager once more on a real X server, where no close box is drawn
# and the keys and the click reach the window through the server.
mnemora_x11_rerun(${_name} closesWithoutWindowManager 120)
