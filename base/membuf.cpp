/*
 * A growable byte buffer that is written at pos and read at read_pos. Both put functions return
 * the offset of the new data rather than a pointer, because growing may move the buffer.
 */
#include "base/membuf.h"

#include <cstring>

#include "base/mem.h"

void mem_init(MemBuffer *m)
{
    m->buffer = nullptr;
    m->len = 0;
    m->pos = 0;
    m->read_pos = 0;
}

static int put(MemBuffer *m, const void *data, int n, bool nul)
{
    if (n < 0)
        n = 0;
    int offset = m->pos;
    long long end = static_cast<long long>(m->pos) + n + (nul ? 1 : 0);
    if (end > 0x7FFFFFFF)
        jal_out_of_memory(end);
    if (end > m->len) {
        // Rounds up to a multiple of 64 but grows by at least half, so many small puts seldom
        // reallocate: from 1024 bytes, an end of 1025 rounds to 1088 and becomes 1536.
        long long cap = (end + 63) / 64 * 64;
        long long grown = static_cast<long long>(m->len) + m->len / 2;
        if (cap < grown)
            cap = grown;
        if (cap > 0x7FFFFFFF)
            cap = 0x7FFFFFFF;
        m->buffer = static_cast<char *>(m->buffer ? jal_realloc(m->buffer, static_cast<int>(cap))
                                                  : jal_alloc(static_cast<int>(cap)));
        m->len = static_cast<int>(cap);
    }
    m->pos = static_cast<int>(end);
    if (n)
        memcpy(m->buffer + offset, data, static_cast<size_t>(n));
    if (nul)
        m->buffer[offset + n] = 0;
    return offset;
}

int mem_put(MemBuffer *m, const void *data, int n)
{
    return put(m, data, n, false);
}

// The added terminator counts in pos, so the next put starts after it.
int mem_putstring(MemBuffer *m, const void *data, int n)
{
    return put(m, data, n, true);
}

int mem_get(MemBuffer *m, void *out, int n)
{
    // Reads stop at what was written, not at the capacity.
    int left = m->pos - m->read_pos;
    if (n > left)
        n = left;
    if (n <= 0)
        return 0;
    memcpy(out, m->buffer + m->read_pos, static_cast<size_t>(n));
    m->read_pos += n;
    return n;
}

void mem_clear(MemBuffer *m)
{
    jal_free(m->buffer);
    mem_init(m);
}

// Also frees the struct, so m must come from the heap; use mem_clear for one that does not.
void mem_destroy(MemBuffer *m)
{
    mem_clear(m);
    jal_free(m);
}
