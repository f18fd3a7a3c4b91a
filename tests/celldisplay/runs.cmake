# Movies and sounds in a cell once more on a real X server, where the first movie a program
# plays meets the media backend cold (the headless platform does not show that failure).
mnemora_x11_rerun(${_name} filesInTurnPlay 300)
