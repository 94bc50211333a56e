#ifndef BASE_MEM_H
#define BASE_MEM_H

#include <cstddef>

// Allocation wrappers: they never return failure. Exhaustion prints
// "FATAL: Out of memory (while trying to claim %d bytes)" and exits 1.
// A size of 0 gives a null pointer. Blocks come from the C allocator, so
// free() and jal_free() are interchangeable.
void *jal_alloc(int size);
void *jal_calloc(int size);
void *jal_realloc(void *ptr, int size);
void jal_free(void *ptr);
void start_debugger();

#endif
