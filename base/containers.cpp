/*
 * Keeps element copies in a max-heap, counts keys in a self-reordering list, queues bytes in a
 * wrapping buffer, finds strings by index or hash, and selects a median in place. These parts
 * share no state with one another. The heap and the string array own copies of what is put in,
 * while the counting list keeps the caller's key pointer. A container needs its init or new call
 * first, because the other calls rely on the sizes, callbacks and buffers set there. In the string
 * array, buckets hold indices into a pointer table, so put and delete must update both.
 */
#include "base/containers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/crc.h"
#include "base/mem.h"

// ---- heap ----

Heap *heap_new(int size, int (*compare)(const void *, const void *))
{
    Heap *h = static_cast<Heap *>(jal_alloc(sizeof(Heap)));
    heap_init(h, size, compare);
    return h;
}

void heap_init(Heap *h, int size, int (*compare)(const void *, const void *))
{
    memset(h, 0, sizeof(*h));
    h->size = size;
    h->compare = compare;
}

static void *copy_element(const Heap *h, const void *element)
{
    void *copy = jal_alloc(h->size);
    if (copy)
        memcpy(copy, element, static_cast<size_t>(h->size));
    return copy;
}

void heap_put(Heap *h, const void *element)
{
    if (h->count == h->max_size) {
        // Capacities run 15, 31, 63 and so on, each filling whole levels of the tree. The sum is
        // done in 64 bits because the allocator takes an int byte count.
        long long grown = h->max_size ? 2LL * h->max_size + 1 : 15;
        if (grown * static_cast<long long>(sizeof(void *)) > 0x7FFFFFFF)
            jal_out_of_memory(grown * static_cast<long long>(sizeof(void *)));
        h->max_size = static_cast<int>(grown);
        h->items =
            static_cast<void **>(jal_realloc(h->items, h->max_size * static_cast<int>(sizeof(void *))));
    }
    void *e = copy_element(h, element);
    int i = h->count++;
    // Parents smaller than e move down into the hole, and e is stored once at the end. With 9 7 8
    // in the heap, putting 10 starts at index 3, moves 7 and then 9 down, and gives 10 9 8 7. An
    // equal parent stops the climb.
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (h->compare(h->items[parent], e) >= 0)
            break;
        h->items[i] = h->items[parent];
        i = parent;
    }
    h->items[i] = e;
}

// The element stays owned by the heap; a later heap_clear frees it.
void *heap_peek(Heap *h)
{
    return h && h->count ? h->items[0] : nullptr;
}

void *heap_chopmax(Heap *h)
{
    if (!h->count)
        return nullptr;
    void *top = h->items[0];
    // The last element fills the hole left by the top and sinks past greater children. From 9 7 8
    // 3 the 3 is taken off the end, 8 is the greater child and moves up, and 8 7 3 remains.
    void *e = h->items[--h->count];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= h->count)
            break;
        // The greater child has to rise, otherwise it would end up below its smaller sibling. The
        // bound check covers a node with a left child only.
        if (child + 1 < h->count && h->compare(h->items[child], h->items[child + 1]) < 0)
            child++;
        if (h->compare(e, h->items[child]) >= 0)
            break;
        h->items[i] = h->items[child];
        i = child;
    }
    // When the heap held one element, e is the top itself and must not be stored back, since the
    // caller now owns it.
    if (h->count)
        h->items[i] = e;
    return top;
}

int heap_size(Heap *h)
{
    return h->count;
}

void **heap_flatten(Heap *h)
{
    // One slot more than the count leaves room for the closing null. Ownership of the elements
    // passes to the caller along with the array, while the heap keeps its item array for later
    // puts.
    void **out = static_cast<void **>(jal_alloc((h->count + 1) * static_cast<int>(sizeof(void *))));
    int n = 0;
    while (void *e = heap_chopmax(h))
        out[n++] = e;
    out[n] = nullptr;
    return out;
}

Heap *heap_clone(Heap *h)
{
    Heap *copy = heap_new(h->size, h->compare);
    copy->count = h->count;
    copy->max_size = h->max_size;
    copy->items = static_cast<void **>(jal_alloc(h->max_size * static_cast<int>(sizeof(void *))));
    // Copying in array order keeps the heap property, so no comparisons are needed.
    for (int i = 0; i < h->count; i++)
        copy->items[i] = copy_element(h, h->items[i]);
    return copy;
}

void heap_clear(Heap *h)
{
    for (int i = 0; i < h->count; i++)
        jal_free(h->items[i]);
    jal_free(h->items);
    h->items = nullptr;
    h->count = 0;
    h->max_size = 0;
}

void heap_destroy(Heap *h)
{
    heap_clear(h);
    jal_free(h);
}

void heap_dump(Heap *h, FILE *fp)
{
    // Levels start at the positions 0, 1, 3, 7, ...
    for (int i = 0; i < h->count; i++) {
        if (!((i + 1) & i))
            fputc('\n', fp);
    }
}

// ---- move-to-front counting list ----

MtfList *mtf_new(bool (*equals)(const void *, const void *))
{
    MtfList *list = static_cast<MtfList *>(jal_calloc(sizeof(MtfList)));
    list->equals = equals;
    return list;
}

// The key pointer is stored as given, so what it points to must outlive the list. An unknown key
// is appended with count 1 through link, which by then points at the last next field, or at head
// in an empty list.
void mtf_increase(MtfList *list, const void *key)
{
    MtfNode **link = &list->head;
    for (MtfNode *n = list->head; n; link = &n->next, n = n->next) {
        if (!list->equals(n->key, key))
            continue;
        n->count++;
        // The head can't pass this test against itself, so the unlinking below deals with later
        // nodes only. A tie changes nothing: with counts 3 and 3, raising the second to 4 moves it
        // to the front. The head therefore has the highest count, but the nodes behind it are not
        // sorted.
        if (n->count > list->head->count) {
            *link = n->next;
            n->next = list->head;
            list->head = n;
        }
        return;
    }
    MtfNode *n = static_cast<MtfNode *>(jal_alloc(sizeof(MtfNode)));
    n->key = key;
    n->count = 1;
    n->next = nullptr;
    *link = n;
}

void mtf_destroy(MtfList *list)
{
    if (!list)
        return;
    for (MtfNode *n = list->head; n;) {
        MtfNode *next = n->next;
        jal_free(n);
        n = next;
    }
    jal_free(list);
}

// ---- ring buffer ----

void ringbuffer_init(RingBuffer *r)
{
    RingBufferState *s = static_cast<RingBufferState *>(jal_calloc(sizeof(RingBufferState)));
    s->size = 1024;
    s->buffer = static_cast<unsigned char *>(jal_alloc(s->size));
    r->state = s;
    r->available = 0;
}

// Copies n held bytes from position at on to out, wrapping at the end of the
// buffer; returns the position after them.
static int ring_take(const RingBufferState *s, int at, unsigned char *out, int n)
{
    int first = std::min(n, s->size - at);
    memcpy(out, s->buffer + at, static_cast<size_t>(first));
    memcpy(out + first, s->buffer, static_cast<size_t>(n - first));
    return (at + n) % s->size;
}

void ringbuffer_put(RingBuffer *r, const void *data, int n)
{
    RingBufferState *s = r->state;
    if (n <= 0)
        return;
    if (s->size - r->available < n) {
        // Growth is by half, or to the exact need plus 1024 when that is not enough. With 1000
        // bytes held in 1024, putting 2000 needs 3000, more than 1536, so the new size is 4024.
        long long size = s->size * 3LL / 2;
        if (size < static_cast<long long>(r->available) + n)
            size = static_cast<long long>(r->available) + n + 1024;
        if (size > 0x7FFFFFFF)
            jal_out_of_memory(size);
        unsigned char *grown = static_cast<unsigned char *>(jal_alloc(static_cast<int>(size)));
        // The held bytes are laid out from position 0 in the new buffer, so the old wrap point
        // disappears. This has to happen before the old buffer is freed and the positions are
        // reset.
        ring_take(s, s->readpos, grown, r->available);
        jal_free(s->buffer);
        s->buffer = grown;
        s->size = static_cast<int>(size);
        s->readpos = 0;
        s->writepos = r->available;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    // The part up to the end of the buffer goes first, the rest to its start. When the buffer is
    // exactly full, writepos equals readpos just as when it is empty; available tells the two
    // apart.
    int first = std::min(n, s->size - s->writepos);
    memcpy(s->buffer + s->writepos, bytes, static_cast<size_t>(first));
    memcpy(s->buffer, bytes + first, static_cast<size_t>(n - first));
    s->writepos = (s->writepos + n) % s->size;
    r->available += n;
}

// Asking for more than is held gives a short count, and 0 when nothing is held.
int ringbuffer_read(RingBuffer *r, void *out, int n)
{
    RingBufferState *s = r->state;
    if (n > r->available)
        n = r->available;
    if (n <= 0)
        return 0;
    s->readpos = ring_take(s, s->readpos, static_cast<unsigned char *>(out), n);
    r->available -= n;
    return n;
}

// The state is gone afterwards, so ringbuffer_init must run before the next put.
void ringbuffer_clear(RingBuffer *r)
{
    if (r->state)
        jal_free(r->state->buffer);
    jal_free(r->state);
    r->state = nullptr;
    r->available = 0;
}

// ---- string array ----

static char *string_at(StringArray *a, int index)
{
    char *s;
    memcpy(&s, a->strings.buffer + static_cast<size_t>(index) * sizeof(char *), sizeof(char *));
    return s;
}

static void set_string_at(StringArray *a, int index, char *s)
{
    memcpy(a->strings.buffer + static_cast<size_t>(index) * sizeof(char *), &s, sizeof(char *));
}

// Put, find and delete all choose the bucket here; a different hash in one of them would make
// strings unfindable.
static StringArrayNode **chain_of(StringArray *a, const char *text, int len)
{
    CountedString str = string_new(text, len);
    return &a->buckets[string_hash(&str) % static_cast<uint32_t>(a->hashsize)];
}

void stringarray_init(StringArray **sa, int hashsize)
{
    // At least one bucket is needed, because chain_of divides by hashsize.
    if (hashsize < 1)
        hashsize = 1;
    StringArray *a = static_cast<StringArray *>(jal_calloc(sizeof(StringArray)));
    mem_init(&a->strings);
    a->hashsize = hashsize;
    a->buckets = static_cast<StringArrayNode **>(
        jal_calloc(static_cast<int>(static_cast<size_t>(hashsize) * sizeof(StringArrayNode *))));
    *sa = a;
}

// Equal strings are not merged. Putting the same text twice gives indices 0 and 1, and as new
// nodes go to the front of the chain, stringarray_find returns 1 until that one is deleted, then
// 0.
int stringarray_put(StringArray **sa, CountedString str)
{
    StringArray *a = *sa;
    char *copy = strdup_n(str.str, str.len);
    mem_put(&a->strings, &copy, sizeof(copy));
    // The hash is taken over the copy up to its terminator, the same length that delete recomputes
    // later.
    StringArrayNode **chain = chain_of(a, copy, static_cast<int>(strlen(copy)));
    StringArrayNode *n = static_cast<StringArrayNode *>(jal_alloc(sizeof(StringArrayNode)));
    n->index = a->num;
    n->next = *chain;
    *chain = n;
    return a->num++;
}

char *stringarray_at(StringArray **sa, int index)
{
    StringArray *a = *sa;
    if (index < 0 || index >= a->num)
        return nullptr;
    return string_at(a, index);
}

CountedString stringarray_at2(StringArray **sa, int index)
{
    char *s = stringarray_at(sa, index);
    return s ? string_new(s, static_cast<int>(strlen(s))) : string_new(nullptr, 0);
}

int stringarray_find(StringArray **sa, CountedString str)
{
    StringArray *a = *sa;
    for (StringArrayNode *n = *chain_of(a, str.str, str.len); n; n = n->next) {
        const char *s = string_at(a, n->index);
        // Lengths are compared first, so memcmp stays within both texts and a prefix does not
        // match. Deleted strings have no node in the chain, so s is not null here.
        if (strlen(s) == static_cast<size_t>(str.len) &&
            (!str.len || !memcmp(s, str.str, static_cast<size_t>(str.len))))
            return n->index;
    }
    return -1;
}

void stringarray_del(StringArray **sa, int index)
{
    StringArray *a = *sa;
    char *s = stringarray_at(sa, index);
    if (!s) {
        fprintf(stderr, "Internal error: can't delete string %d: not in the array\n", index);
        return;
    }
    // The chain is found from the text, so the string can be freed only after this search.
    // Matching by index picks the right node among equal strings.
    StringArrayNode **link = chain_of(a, s, static_cast<int>(strlen(s)));
    while (*link && (*link)->index != index)
        link = &(*link)->next;
    if (*link) {
        StringArrayNode *n = *link;
        *link = n->next;
        jal_free(n);
    } else {
        fprintf(stderr, "Internal error: did not find string %d in hash\n", index);
    }
    jal_free(s);
    // The entry is emptied but num stays, which keeps the other indices valid.
    set_string_at(a, index, nullptr);
}

void stringarray_clear(StringArray **sa)
{
    StringArray *a = *sa;
    if (!a)
        return;
    for (int i = 0; i < a->num; i++)
        jal_free(string_at(a, i));
    mem_clear(&a->strings);
    for (int i = 0; i < a->hashsize; i++) {
        for (StringArrayNode *n = a->buckets[i]; n;) {
            StringArrayNode *next = n->next;
            jal_free(n);
            n = next;
        }
    }
    jal_free(a->buckets);
    jal_free(a);
    *sa = nullptr;
}

void stringarray_destroy(StringArray **sa)
{
    stringarray_clear(sa);
    jal_free(sa);
}

// ---- median ----

// Wirth's selection of the element of order k, the lower median.
float medianf(float *values, int n)
{
    if (n < 1)
        return 0;
    // For 4 values k is 1, for 5 it is 2.
    int k = n & 1 ? n / 2 : n / 2 - 1;
    int l = 0, m = n - 1;
    while (l < m) {
        float x = values[k];
        int i = l, j = m;
        // Each pass splits l..m around x: values up to j are at most x, values from i on at least
        // x. The range then shrinks to the side holding k. If k lies between j and i, both bounds
        // move, l passes m and the search ends. For 4 1 3 2 the result is 2.
        do {
            while (values[i] < x)
                i++;
            while (x < values[j])
                j--;
            if (i <= j) {
                std::swap(values[i], values[j]);
                i++;
                j--;
            }
        } while (i <= j);
        if (j < k)
            l = i;
        if (k < i)
            m = j;
    }
    return values[k];
}
