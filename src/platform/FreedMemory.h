#pragma once

// Hands memory that has been freed back to the system. Large pictures made on worker threads
// (decoded pictures, a transition's prepared copies) are freed into those threads' allocation
// pools, which the C library keeps for reuse and does not give back by itself: a long show
// would keep the largest of them for each worker.
void ReleaseFreedMemory();
