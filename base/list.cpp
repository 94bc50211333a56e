/*
 * Implements a linked list with constant-time append and join, and a growable array whose names
 * are indexed by a Dict. List functions take the address of the caller's first-node pointer,
 * because prepending, joining and freeing change which node is first. The array keeps its pairs in
 * insertion order, while the Dict maps a name to its position; array_append writes both, and the
 * find and update functions go through the Dict to reach the pair. Neither structure copies the
 * data pointers' targets.
 */
#include "base/list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/mem.h"

// The first node of every list is a ListHead; node is its first member, so a
// List* to it converts back.
static ListHead *head_of(List *first)
{
    return reinterpret_cast<ListHead *>(first);
}

// Leaves size at 0 for the caller to set. last points at the node itself, which is right for a
// list of one and must be replaced when next is not null.
static ListHead *new_head(void *entry, List *next)
{
    ListHead *h = static_cast<ListHead *>(jal_alloc(sizeof(ListHead)));
    h->node.entry = entry;
    h->node.next = next;
    h->size = 0;
    h->last = &h->node;
    return h;
}

List *list_append_(List **head, void *entry)
{
    if (!*head) {
        ListHead *h = new_head(entry, nullptr);
        h->size = 1;
        *head = &h->node;
        return *head;
    }
    ListHead *h = head_of(*head);
    List *n = static_cast<List *>(jal_alloc(sizeof(List)));
    n->entry = entry;
    n->next = nullptr;
    h->last->next = n;
    h->last = n;
    h->size++;
    return *head;
}

List *list_prepend_(List **head, void *entry)
{
    ListHead *h = new_head(entry, *head);
    if (*head) {
        // The old first node becomes an ordinary one. Its size and last are copied up here and go
        // stale afterwards, since later appends update the new head alone.
        ListHead *old = head_of(*head);
        h->size = old->size + 1;
        h->last = old->last;
    } else {
        h->size = 1;
    }
    *head = &h->node;
    return *head;
}

int list_length_(const List *first)
{
    return first ? reinterpret_cast<const ListHead *>(first)->size : 0;
}

// Moves the nodes of the second list rather than copying them, so head2 is emptied to leave one
// owner.
void list_concat_(List **head1, List **head2)
{
    if (!*head1) {
        *head1 = *head2;
        *head2 = nullptr;
        return;
    }
    if (*head2) {
        ListHead *h1 = head_of(*head1);
        ListHead *h2 = head_of(*head2);
        h1->last->next = *head2;
        h1->last = h2->last;
        h1->size += h2->size;
    }
    *head2 = nullptr;
}

// The copy has its own nodes but shares the entries, so deep-freeing both lists would free the
// entries twice.
List *list_clone_(List **head)
{
    List *copy = nullptr;
    for (List *n = *head; n; n = n->next)
        list_append_(&copy, n->entry);
    return copy;
}

static void free_nodes(List **head, bool entries)
{
    List *n = *head;
    while (n) {
        // Read before the node is freed, as n->next is gone afterwards.
        List *next = n->next;
        if (entries && n->entry)
            free(n->entry);
        jal_free(n);
        n = next;
    }
    *head = nullptr;
}

void list_free_(List **head)
{
    free_nodes(head, false);
}

void list_deep_free_(List **head)
{
    free_nodes(head, true);
}

// ---- NamedArray ----

static NamedArray *array_new(Dict *index)
{
    NamedArray *a = static_cast<NamedArray *>(calloc(1, sizeof(NamedArray)));
    if (!a)
        jal_out_of_memory(sizeof(NamedArray));
    a->entry2pos = index;
    return a;
}

NamedArray *array_new1()
{
    return array_new(dict_new());
}

NamedArray *array_new2(const KeyType *type)
{
    return array_new(dict_new2(type));
}

// Stored off by one so that position 0 is not a null pointer: 0 is held as 1, and null decodes to
// -1, which array_find returns for "not found".
static void *pos_value(int pos)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(pos) + 1);
}

static int value_pos(void *value)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(value)) - 1;
}

int array_append(NamedArray *array, const void *name, void *data)
{
    if (array->num == array->size) {
        // Grows by 64 entries at a time. The byte count is worked out in 64 bits because
        // jal_realloc takes an int, and a wrapped product would allocate too little.
        long long size = static_cast<long long>(array->size) + 64;
        long long bytes = size * static_cast<long long>(sizeof(NamedArrayEntry));
        if (bytes > 0x7FFFFFFF)
            jal_out_of_memory(bytes);
        array->d = static_cast<NamedArrayEntry *>(jal_realloc(array->d, static_cast<int>(bytes)));
        array->size = static_cast<int>(size);
    }
    // A name already present is indexed again, not replaced. The entry keeps the Dict's key
    // instead of the caller's pointer, so the caller's name need not outlive the call.
    DictEntry *e = dict_put(array->entry2pos, name, pos_value(array->num));
    array->d[array->num].name = e->key;
    array->d[array->num].data = data;
    return array->num++;
}

int array_find(NamedArray *array, const void *name)
{
    return value_pos(dict_lookup(array->entry2pos, name));
}

int array_find2(NamedArray *array, const void *name, void *data)
{
    const KeyType *kt = array->entry2pos->key_type;
    // A chain can hold other names that share the slot as well as repeats of this one, so both the
    // key and the data are compared.
    for (DictEntry *e = dict_get_slot(array->entry2pos, name); e; e = e->next) {
        if (!kt->equals(e->key, name))
            continue;
        int pos = value_pos(e->data);
        if (pos >= 0 && pos < array->num && array->d[pos].data == data)
            return pos;
    }
    return -1;
}

int array_append_if_new(NamedArray *array, const void *name, void *data)
{
    int pos = array_find(array, name);
    // An existing name keeps its old data, where array_update would overwrite it.
    return pos >= 0 ? pos : array_append(array, name, data);
}

int array_update(NamedArray *array, const void *name, void *data)
{
    int pos = array_find(array, name);
    if (pos < 0)
        return array_append(array, name, data);
    // The replaced pointer is not released; that is left to the caller.
    array->d[pos].data = data;
    return pos;
}

static bool in_range(NamedArray *array, int i)
{
    if (i >= 0 && i < array->num)
        return true;
    fprintf(stderr, "error: reference to element %d in array[%d]\n", i, array->num);
    return false;
}

void *array_getvalue(NamedArray *array, int i)
{
    return in_range(array, i) ? array->d[i].data : nullptr;
}

void *array_getkey(NamedArray *array, int i)
{
    return in_range(array, i) ? array->d[i].name : nullptr;
}

void array_free(NamedArray *array)
{
    dict_destroy(array->entry2pos);
    jal_free(array->d);
    free(array);
}
