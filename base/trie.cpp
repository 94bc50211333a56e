/*
 * Maps text keys to data pointers in a tree that branches on one byte per level, and can undo
 * changes frame by frame. The rest field gives a node's state: null when no key ends there, ""
 * when one ends exactly there, longer text when the remainder of a single key is parked there.
 * While a frame is open, trie_put and trie_remove log their changes in it, and trie_rollback works
 * through that log from the newest entry back. Data pointers are stored as given and are not freed
 * here.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers.h"
#include "base/mem.h"

namespace
{

using Byte = unsigned char;

char *copy_text(const char *text)
{
    return strdup_n(text, static_cast<int>(strlen(text)));
}

// Stores key -> data below *node; 1 when the key was there already.
int put(TrieNode **node, const char *key, void *data)
{
    // With "cat" parked in the root, putting "car" moves "at" to row 'c', then "t" to row 'a',
    // then "" to row 't'; the new key parts there and gets a fresh node in row 'r'.
    for (;;) {
        TrieNode *t = *node;
        if (!t) {
            t = static_cast<TrieNode *>(jal_calloc(sizeof(TrieNode)));
            t->rest = copy_text(key);
            t->data = data;
            *node = t;
            return 0;
        }
        if (t->rest && t->rest[0]) {
            // The key parked here moves one level down, to a node of its own
            // (a node holding a longer text has nothing below it).
            put(&t->row[static_cast<Byte>(t->rest[0])], t->rest + 1, t->data);
            jal_free(t->rest);
            t->rest = nullptr;
        }
        if (!key[0]) {
            // Any longer text has just moved down, so rest is now null or "", and "" means this
            // very key was stored.
            int present = t->rest != nullptr;
            jal_free(t->rest);
            t->rest = copy_text("");
            t->data = data;
            return present;
        }
        node = &t->row[static_cast<Byte>(*key++)];
    }
}

TrieNode *find(Trie *t, const char *key)
{
    TrieNode *node = t->root;
    while (node) {
        // Comparing the whole remainder finds a parked key early and, once key has run out, one
        // that ends exactly here.
        if (node->rest && !strcmp(node->rest, key))
            return node;
        if (!key[0])
            return nullptr;
        node = node->row[static_cast<Byte>(*key++)];
    }
    return nullptr;
}

int remove_key(Trie *t, const char *key, void **old)
{
    TrieNode *node = find(t, key);
    if (!node)
        return 0;
    *old = node->data;
    // The node itself stays, because longer keys may hang below it; a null rest is enough to make
    // the key absent.
    jal_free(node->rest);
    node->rest = nullptr;
    return 1;
}

void record(Trie *t, const char *key, void *data, uint8_t flag)
{
    TrieUndo *u = static_cast<TrieUndo *>(jal_alloc(sizeof(TrieUndo)));
    // Only the pointer is kept, so the key text must stay valid until the frame is closed.
    u->key = key;
    u->data = data;
    u->flag = flag;
    u->next = t->rollback->head;
    t->rollback->head = u;
}

void close_frame(Trie *t)
{
    TrieFrame *f = t->rollback;
    for (TrieUndo *u = f->head; u;) {
        TrieUndo *next = u->next;
        jal_free(u);
        u = next;
    }
    t->rollback = f->next;
    jal_free(f);
}

void dump(const TrieNode *node, std::string &path)
{
    for (int b = 0; b < 256; b++) {
        if (node->row[b]) {
            path.push_back(static_cast<char>(b));
            dump(node->row[b], path);
            path.pop_back();
        }
    }
    // Printed after the children, so "cart" comes before "car" once they have branched.
    if (node->rest)
        printf("%s%s %08x\n", path.c_str(), node->rest,
               static_cast<unsigned int>(reinterpret_cast<uintptr_t>(node->data)));
}

void free_nodes(TrieNode *root)
{
    // An explicit stack keeps long keys from causing deep recursion.
    std::vector<TrieNode *> todo;
    if (root)
        todo.push_back(root);
    while (!todo.empty()) {
        TrieNode *node = todo.back();
        todo.pop_back();
        for (TrieNode *child : node->row) {
            if (child)
                todo.push_back(child);
        }
        jal_free(node->rest);
        jal_free(node);
    }
}

} // namespace

Trie *trie_new()
{
    return static_cast<Trie *>(jal_calloc(sizeof(Trie)));
}

int trie_put(Trie *t, const char *key, void *data)
{
    if (!t->rollback)
        return put(&t->root, key, data);
    // The old value must be logged before put replaces it. Rollback meets the later entry first,
    // removes the new value, and then finds the key absent when it puts the old one back.
    TrieNode *node = find(t, key);
    if (node)
        record(t, key, node->data, 0);
    put(&t->root, key, data);
    record(t, key, data, 1);
    return node != nullptr;
}

void *trie_lookup(Trie *t, const char *key)
{
    TrieNode *node = find(t, key);
    return node ? node->data : nullptr;
}

int trie_contains(Trie *t, const char *key)
{
    return find(t, key) != nullptr;
}

int trie_remove(Trie *t, const char *key)
{
    void *old;
    if (!remove_key(t, key, &old))
        return 0;
    if (t->rollback)
        record(t, key, old, 0);
    return 1;
}

TrieFrame *trie_remember(Trie *t)
{
    TrieFrame *f = static_cast<TrieFrame *>(jal_calloc(sizeof(TrieFrame)));
    f->next = t->rollback;
    t->rollback = f;
    return f;
}

void trie_rollback(Trie *t)
{
    if (!t->rollback) {
        fprintf(stderr, "Internal error: can't roll back this trie any further\n");
        return;
    }
    // Uses put and remove_key directly, since trie_put and trie_remove would add entries to the
    // list being walked. Flag 1 undoes a store, flag 0 restores an earlier value.
    for (TrieUndo *u = t->rollback->head; u; u = u->next) {
        if (u->flag) {
            void *old;
            if (!remove_key(t, u->key, &old))
                fprintf(stderr, "Internal error: can't delete key %s in trie during rollback\n", u->key);
        } else if (put(&t->root, u->key, u->data)) {
            fprintf(stderr, "Internal error: overwrote key %s in trie during rollback\n", u->key);
        }
    }
    close_frame(t);
}

void trie_dump(Trie *t)
{
    std::string path;
    if (t->root)
        dump(t->root, path);
}

void trie_destroy(Trie *t)
{
    if (!t)
        return;
    // Frames still open are dropped without undoing their changes.
    while (t->rollback)
        close_frame(t);
    free_nodes(t->root);
    jal_free(t);
}
