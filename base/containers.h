#ifndef BASE_CONTAINERS_H
#define BASE_CONTAINERS_H

#include <cstdint>
#include <cstdio>

#include "base/membuf.h"
#include "base/strings.h"

// Binary heap of element copies, greatest on top. items is the heap in array
// order (children of i at 2i+1 and 2i+2); elements are blocks of size bytes.
struct Heap {
    void **items;
    void *spare; // set to null, read by nobody
    int size;
    int count;
    int max_size;
    int (*compare)(const void *a, const void *b);
};

Heap *heap_new(int size, int (*compare)(const void *, const void *));
void heap_init(Heap *h, int size, int (*compare)(const void *, const void *));
void heap_put(Heap *h, const void *element);
void *heap_peek(Heap *h);    // the top, or null when h is null or empty
void *heap_chopmax(Heap *h); // the top taken out (the caller frees it), or null
int heap_size(Heap *h);
void **heap_flatten(Heap *h); // empties h: its elements greatest first, then null
Heap *heap_clone(Heap *h);    // same capacity and array order, elements copied
void heap_clear(Heap *h);
void heap_destroy(Heap *h);
void heap_dump(Heap *h, FILE *fp); // one empty line per level

// 256-way trie over NUL-terminated keys. A key is parked, as the rest of its
// text, at the first node on its path with nothing below it; undo frames
// record what put and remove did, so that trie_rollback can take it back.
struct TrieNode {
    TrieNode *row[256];
    char *rest; // the unconsumed tail of the key parked here, "" for a key ending here
    void *data;
};

struct TrieUndo {
    const char *key; // the caller's pointer, valid until its frame is rolled back
    void *data;
    uint8_t flag; // 1: remove the key on rollback; 0: put key -> data back
    TrieUndo *next;
};

struct TrieFrame {
    TrieUndo *head;  // newest first
    TrieFrame *next; // the enclosing frame
};

struct Trie {
    TrieNode *root;
    TrieFrame *rollback; // the innermost open frame
};

Trie *trie_new();
int trie_put(Trie *t, const char *key, void *data); // 1 when the key was present
void *trie_lookup(Trie *t, const char *key);
int trie_contains(Trie *t, const char *key);
int trie_remove(Trie *t, const char *key); // 1 when the key was present
TrieFrame *trie_remember(Trie *t);
void trie_rollback(Trie *t);
void trie_dump(Trie *t);
// Frees the nodes, the parked texts and any open frames; never the data.
void trie_destroy(Trie *t);

// Counts keys and keeps a key that becomes more frequent than the first one
// at the front.
struct MtfNode {
    const void *key;
    int count;
    MtfNode *next;
};

struct MtfList {
    MtfNode *head;
    bool (*equals)(const void *a, const void *b);
};

MtfList *mtf_new(bool (*equals)(const void *, const void *));
void mtf_increase(MtfList *list, const void *key);
void mtf_destroy(MtfList *list);

// Byte queue in a buffer that wraps round and grows when a put does not fit.
struct RingBufferState {
    unsigned char *buffer;
    int readpos;
    int writepos;
    int size;
};

struct RingBuffer {
    RingBufferState *state;
    int available; // bytes held
};

void ringbuffer_init(RingBuffer *r);
void ringbuffer_put(RingBuffer *r, const void *data, int n);
int ringbuffer_read(RingBuffer *r, void *out, int n);
void ringbuffer_clear(RingBuffer *r);

// Strings by index with a hashed lookup. Indices run from 0 in the order of
// the puts; a deleted index stays empty and is never given out again.
struct StringArrayNode {
    int index;
    StringArrayNode *next;
};

struct StringArray {
    MemBuffer strings; // the string pointers, entry i holding string i
    StringArrayNode **buckets;
    int num;
    int hashsize;
};

// The array lives behind a holder: stringarray_destroy frees the holder too,
// so it must come from the allocator.
void stringarray_init(StringArray **sa, int hashsize);
int stringarray_put(StringArray **sa, CountedString str); // the new index
char *stringarray_at(StringArray **sa, int index);
CountedString stringarray_at2(StringArray **sa, int index);
int stringarray_find(StringArray **sa, CountedString str); // -1 when absent
void stringarray_del(StringArray **sa, int index);
void stringarray_clear(StringArray **sa);
void stringarray_destroy(StringArray **sa);

// The lower median of n values, found by reordering them in place; 0 for none.
float medianf(float *values, int n);

#endif
