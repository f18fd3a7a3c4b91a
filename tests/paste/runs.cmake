# On a real X server, where a clipboard has an owner (another program, or none) and the middle
# button pastes the selection.
mnemora_x11_rerun(${_name} pasteIntoEveryBox 600)
