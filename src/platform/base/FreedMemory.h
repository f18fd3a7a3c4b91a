#pragma once

// The program's memory policy, set once at the start of each program's main() (and of the
// tests): blocks of a megabyte or more (decoded pictures, a transition's copies) are mapped
// apart, so each is given back to the system as soon as it is freed. Without it the C library
// keeps what a worker thread frees in that thread's own pool and raises the size from which
// blocks are mapped apart after each large block freed, so every worker would keep its largest
// pictures for good (a print job of 16 pictures held twice its memory after it). Each thread
// has an allocation pool of its own (up to 16 for each processor), so no thread waits on
// another's pool lock.
void ApplyMemoryPolicy();

// Hands memory that has been freed back to the system. Large pictures made on worker threads
// (decoded pictures, a transition's prepared copies) are freed into those threads' allocation
// pools, which the C library keeps for reuse and does not give back by itself: a long show
// would keep the largest of them for each worker.
void ReleaseFreedMemory();
