#ifndef BASE_MEMBUF_H
#define BASE_MEMBUF_H

// Growable byte buffer that hands out offsets: a put may move the storage, so
// callers keep offsets, never pointers.
struct MemBuffer {
    char *buffer;
    int len;      // capacity
    int pos;      // bytes used; offset of the next put
    int read_pos; // cursor of mem_get
};

void mem_init(MemBuffer *m);
int mem_put(MemBuffer *m, const void *data, int n);
int mem_putstring(MemBuffer *m, const void *data, int n); // n bytes and a NUL
int mem_get(MemBuffer *m, void *out, int n);
void mem_clear(MemBuffer *m);
void mem_destroy(MemBuffer *m);

#endif
