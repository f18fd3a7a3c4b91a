# The show's transitions once more on a real X server without a window manager: the frames
# that reach the screen are timed, and the caption comes with its picture.
mnemora_x11_rerun(${_name} framesOnScreen 300)
