#include "base/mem.h"

#include <cstdio>
#include <cstdlib>

void start_debugger() {}

[[noreturn]] static void out_of_memory(int size)
{
    std::fprintf(stderr, "FATAL: Out of memory (while trying to claim %d bytes)\n", size);
    start_debugger();
    std::exit(1);
}

void *jal_alloc(int size)
{
    if (size == 0)
        return nullptr;
    void *p = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!p)
        out_of_memory(size);
    return p;
}

void *jal_calloc(int size)
{
    if (size == 0)
        return nullptr;
    void *p = size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr;
    if (!p)
        out_of_memory(size);
    return p;
}

void *jal_realloc(void *ptr, int size)
{
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    void *p = size > 0 ? std::realloc(ptr, static_cast<size_t>(size)) : nullptr;
    if (!p)
        out_of_memory(size);
    return p;
}

void jal_free(void *ptr)
{
    std::free(ptr);
}
