#pragma once

// The disk's order among the program's own readers: a long background read (the album check's
// read of the whole album file) is served only while no other reader waits, so that the reads
// the user waits for (the window's thread opening the album, the page's rows) are not queued
// behind it.

// Gives the calling thread's disk reads and writes the idle class: the disk serves them when
// nothing else asks. True when the system took it (a system without the classes keeps the
// thread as it was).
bool ReadWhenDiskIsIdle();

// Whether the calling thread's disk requests are in the idle class (tests).
bool ReadsWhenDiskIsIdle();
