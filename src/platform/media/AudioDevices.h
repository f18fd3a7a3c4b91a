#pragma once

// Whether the machine can play sound. Without an output device, voice notes and music are
// switched off by the routines, and the players play pictures and end silently.

bool WaveOutPresent();
