/*
 * Wraps the C allocator so that callers need no failure checks: a request that cannot be met
 * prints a message and leaves through jal_exit, which gives the hook a chance to take over before
 * the process ends.
 */
#include "base/mem.h"

#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void (*jal_exit_hook)(int status) = nullptr;

void jal_exit(int status)
{
    if (jal_exit_hook)
        jal_exit_hook(status);
    std::exit(status);
}

void start_debugger() {}

void jal_out_of_memory(long long size)
{
    std::fprintf(stderr, "FATAL: Out of memory (while trying to claim %lld bytes)\n", size);
    start_debugger();
    jal_exit(1);
}

void *jal_alloc(int size)
{
    if (size == 0)
        return nullptr;
    // A negative size, such as an overflowed int, is treated as exhaustion instead of becoming a
    // huge size_t.
    void *p = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!p)
        jal_out_of_memory(size);
    return p;
}

void *jal_calloc(int size)
{
    if (size == 0)
        return nullptr;
    void *p = size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr;
    if (!p)
        jal_out_of_memory(size);
    return p;
}

void *jal_realloc(void *ptr, int size)
{
    // Handled apart from realloc, so that size 0 frees the block and the null result is not
    // mistaken for failure.
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    void *p = size > 0 ? std::realloc(ptr, static_cast<size_t>(size)) : nullptr;
    if (!p)
        jal_out_of_memory(size);
    return p;
}

void jal_free(void *ptr)
{
    std::free(ptr);
}

void jal_trim()
{
#ifdef __GLIBC__
    // Specific to glibc; elsewhere the function does nothing.
    malloc_trim(0);
#endif
}

void jal_check_failed(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: internal check failed: %s\n", file, line, what);
    std::abort();
}
