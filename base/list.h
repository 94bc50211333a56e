#ifndef BASE_LIST_H
#define BASE_LIST_H

#include "base/dict.h"

// Singly linked list held by a pointer to its first node (null = empty). The
// first node is a ListHead, which also keeps the size and the last node, so
// appending and joining cost constant time. Only the first node's size and
// last are meaningful. The list never owns its entries.
struct List {
    void *entry;
    List *next;
};

struct ListHead {
    List node; // must stay first: a List* of a first node points here
    int size;
    List *last;
};

List *list_append_(List **head, void *entry);
List *list_prepend_(List **head, void *entry);
int list_length_(const List *first);
void list_concat_(List **head1, List **head2);
List *list_clone_(List **head);
void list_free_(List **head);
void list_deep_free_(List **head); // free()s every non-null entry too

// Typed view for iterating: for (Trait *t : list_items<Trait>(traits)).
template <class T> struct ListItems {
    const List *first;
    struct iterator {
        const List *node;
        T *operator*() const { return static_cast<T *>(node->entry); }
        iterator &operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator!=(const iterator &o) const { return node != o.node; }
    };
    iterator begin() const { return {first}; }
    iterator end() const { return {nullptr}; }
};
template <class T> inline ListItems<T> list_items(const List *first)
{
    return {first};
}

struct NamedArrayEntry {
    void *name; // the index's own stored copy of the key, or null
    void *data; // never owned
};

// Growable array of (name, data) pairs with a name index holding index + 1.
struct NamedArray {
    int num;
    int size;
    NamedArrayEntry *d;
    Dict *entry2pos;
};

NamedArray *array_new1();
NamedArray *array_new2(const KeyType *type);
int array_append(NamedArray *array, const void *name, void *data);
int array_find(NamedArray *array, const void *name);
int array_find2(NamedArray *array, const void *name, void *data);
int array_append_if_new(NamedArray *array, const void *name, void *data);
int array_update(NamedArray *array, const void *name, void *data);
void *array_getvalue(NamedArray *array, int i);
void *array_getkey(NamedArray *array, int i);
void array_free(NamedArray *array);

#endif
