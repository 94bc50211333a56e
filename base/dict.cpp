/*
 * Implements a chained hash table whose key handling comes from a KeyType, and a string-to-string
 * map on top of it. A put pushes an entry at the head of its chain without searching. Growth is
 * left to lookups, which also move a match found deeper in a chain to the front, so even a lookup
 * modifies the table. The table owns the duplicated keys, while data pointers stay the caller's
 * unless a release function is given. Clearing drops the key type too, so a cleared table must be
 * initialised again before a put.
 */
#include "base/dict.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/mem.h"

// ---- key types ----

bool charptr_equals(const void *stored, const void *probe)
{
    // Identical pointers settle it early, including two nulls; a null never equals a text.
    if (stored == probe)
        return true;
    return stored && probe &&
           strcmp(static_cast<const char *>(stored), static_cast<const char *>(probe)) == 0;
}

// Null and the empty string both hash to 0 and share a slot, where charptr_equals tells them
// apart.
uint32_t charptr_hash(const void *key)
{
    return key ? string_hash2(static_cast<const char *>(key)) : 0;
}

void *charptr_dup(const void *key)
{
    return key ? strdup(static_cast<const char *>(key)) : nullptr;
}

// Pairs with the strdup in charptr_dup, hence plain free.
void charptr_free(void *stored)
{
    free(stored);
}

bool stringstruct_equals(const void *stored, const void *probe)
{
    const CountedString *a = static_cast<const CountedString *>(stored);
    const CountedString *b = static_cast<const CountedString *>(probe);
    if (!a || !b)
        return !a && !b;
    return string_equals2(a, b);
}

uint32_t stringstruct_hash(const void *key)
{
    return key ? string_hash(static_cast<const CountedString *>(key)) : 0;
}

void *stringstruct_dup(const void *key)
{
    return string_dup3(static_cast<const CountedString *>(key));
}

void stringstruct_free(void *stored)
{
    string_free(static_cast<CountedString *>(stored));
}

bool ptr_equals(const void *stored, const void *probe)
{
    return stored == probe;
}

// Hashes the bytes of the pointer variable, not what it points to, so equal contents at different
// addresses are different keys.
uint32_t ptr_hash(const void *key)
{
    return crc32_add_bytes(0, &key, sizeof(key));
}

void *ptr_dup(const void *key)
{
    return const_cast<void *>(key);
}

// ptr_dup hands back the same word, so there is no copy to release.
void ptr_free(void *) {}

// An integer key is compared and hashed by its key word, exactly like a pointer.
bool int_equals(const void *stored, const void *probe)
{
    return ptr_equals(stored, probe);
}

uint32_t int_hash(const void *key)
{
    return ptr_hash(key);
}

void *int_dup(const void *key)
{
    return ptr_dup(key);
}

void int_free(void *) {}

// dict_put2 and dict_dump recognise this type by its address; a copy of the struct with the same
// functions would not count as it.
const KeyType charptr_type = {charptr_equals, charptr_hash, charptr_dup, charptr_free};
const KeyType stringstruct_type = {stringstruct_equals, stringstruct_hash, stringstruct_dup,
                                   stringstruct_free};
const KeyType ptr_type = {ptr_equals, ptr_hash, ptr_dup, ptr_free};
const KeyType int_type = {int_equals, int_hash, int_dup, int_free};

// ---- Dict ----

static DictEntry **new_slots(int size)
{
    if (size <= 0)
        return nullptr;
    long long bytes = static_cast<long long>(size) * static_cast<long long>(sizeof(DictEntry *));
    if (bytes > 0x7FFFFFFF)
        jal_out_of_memory(bytes);
    return static_cast<DictEntry **>(jal_calloc(static_cast<int>(bytes)));
}

void dict_init2(Dict *d, const KeyType *type, int size)
{
    if (size < 0)
        size = 0;
    d->slots = new_slots(size);
    d->key_type = type;
    d->hashsize = size;
    d->num = 0;
}

void dict_init(Dict *d, int size)
{
    dict_init2(d, &charptr_type, size);
}

Dict *dict_new()
{
    Dict *d = static_cast<Dict *>(jal_alloc(sizeof(Dict)));
    dict_init(d, 1);
    return d;
}

Dict *dict_new2(const KeyType *type)
{
    Dict *d = static_cast<Dict *>(jal_alloc(sizeof(Dict)));
    dict_init2(d, type, 1);
    return d;
}

// Size must not be 0. Callers ensure this by growing an empty table first or by returning early
// when num is 0.
static inline unsigned slot_of(uint32_t hash, int size)
{
    return hash % static_cast<uint32_t>(size);
}

// Entries are relinked, not copied, so DictEntry pointers stay valid, and the stored hash spares a
// call to the key type. Pushing at the heads reverses the relative order of entries that land in
// the same new slot, equal keys included.
void dict_expand(Dict *d, int size)
{
    jal_check(size > d->hashsize);
    DictEntry **slots = new_slots(size);
    for (int i = 0; i < d->hashsize; i++) {
        DictEntry *e = d->slots[i];
        while (e) {
            DictEntry *next = e->next;
            unsigned s = slot_of(e->hash, size);
            e->next = slots[s];
            slots[s] = e;
            e = next;
        }
    }
    jal_free(d->slots);
    d->slots = slots;
    d->hashsize = size;
}

// An equal key already present is not replaced: the new entry goes in front of it and num counts
// both.
DictEntry *dict_put(Dict *d, const void *key, void *data)
{
    uint32_t hash = d->key_type->hash(key);
    DictEntry *e = static_cast<DictEntry *>(jal_alloc(sizeof(DictEntry)));
    // A table initialised with size 0 gets its first slot here, before the modulo below.
    if (d->hashsize == 0)
        dict_expand(d, 1);
    e->key = d->key_type->dup(key);
    e->hash = hash;
    e->data = data;
    unsigned s = slot_of(hash, d->hashsize);
    e->next = d->slots[s];
    d->slots[s] = e;
    d->num++;
    return e;
}

DictEntry *dict_put2(Dict *d, const char *text, void *data)
{
    jal_check(d->key_type == &charptr_type);
    return dict_put(d, text, data);
}

// Whether the head of a chain settles a lookup: the chain is empty, the head
// holds the key (*found), or it is the only entry. Otherwise the rest of the
// chain is to be walked.
static bool settled_by_head(const KeyType *kt, DictEntry *head, const void *key, DictEntry **found)
{
    *found = nullptr;
    if (!head)
        return true;
    if (kt->equals(head->key, key)) {
        *found = head;
        return true;
    }
    return !head->next;
}

// The walk of dict_lookup and dict_contains: the matching entry or null.
static DictEntry *find(Dict *d, const void *key)
{
    // This also covers a cleared table, whose key type is null.
    if (!d->num)
        return nullptr;
    const KeyType *kt = d->key_type;
    uint32_t hash = kt->hash(key);
    unsigned s = slot_of(hash, d->hashsize);
    DictEntry *found;
    // Trying the head first means the table grows only when a chain really has to be walked.
    if (settled_by_head(kt, d->slots[s], key, &found))
        return found;

    long long need = static_cast<long long>(d->num) * 3;
    // Grows once num reaches two thirds of the slots, up to a size where it is below that again.
    // With 12 entries in 15 slots, 36 is at least 30, so the size becomes 31, where 36 is under
    // 62. From 1 slot the first step is 15.
    if (need >= static_cast<long long>(d->hashsize) * 2) {
        long long size = d->hashsize;
        do {
            size = size < 15 ? 15 : 2 * size + 1;
        } while (need >= size * 2);
        if (size > 0x7FFFFFFF)
            jal_out_of_memory(size * static_cast<long long>(sizeof(DictEntry *)));
        dict_expand(d, static_cast<int>(size));
        // The slot depends on the size, so it is worked out anew, and the new chain may be settled
        // by its head.
        s = slot_of(hash, d->hashsize);
        if (settled_by_head(kt, d->slots[s], key, &found))
            return found;
    }

    // The chain has at least two entries here and its head did not match, so the walk starts at
    // the second and prev is not null.
    DictEntry *head = d->slots[s];
    for (DictEntry *prev = head, *e = head->next; e; prev = e, e = e->next) {
        if (kt->equals(e->key, key)) {
            // Moving the match to the front makes repeated lookups of it end at the head test.
            prev->next = e->next;
            e->next = d->slots[s];
            d->slots[s] = e;
            return e;
        }
    }
    return nullptr;
}

// A stored null looks the same as a missing key; dict_contains separates the two.
void *dict_lookup(Dict *d, const void *key)
{
    DictEntry *e = find(d, key);
    return e ? e->data : nullptr;
}

bool dict_contains(Dict *d, const void *key)
{
    return find(d, key) != nullptr;
}

// Removes the first entry of the key's chain that equals and passes match.
template <class Match> static int remove_first(Dict *d, const void *key, Match match)
{
    if (!d->num)
        return 0;
    const KeyType *kt = d->key_type;
    unsigned s = slot_of(kt->hash(key), d->hashsize);
    // Walking by link lets the head and later entries be unlinked the same way. The stored key is
    // released but the data is not, and entries with an equal key further on remain.
    for (DictEntry **link = &d->slots[s]; *link; link = &(*link)->next) {
        DictEntry *e = *link;
        if (kt->equals(e->key, key) && match(e)) {
            *link = e->next;
            kt->free(e->key);
            memset(e, 0, sizeof(*e));
            jal_free(e);
            d->num--;
            return 1;
        }
    }
    return 0;
}

int dict_del(Dict *d, const void *key)
{
    return remove_first(d, key, [](DictEntry *) { return true; });
}

// Picks out one of several entries with equal keys by its data pointer.
int dict_del2(Dict *d, const void *key, void *data)
{
    return remove_first(d, key, [data](DictEntry *e) { return e->data == data; });
}

// Returns the whole chain of the slot, which may hold other keys, so the caller has to compare.
// Unlike a lookup, it neither grows nor reorders the table.
DictEntry *dict_get_slot(Dict *d, const void *key)
{
    if (!d->num)
        return nullptr;
    return d->slots[slot_of(d->key_type->hash(key), d->hashsize)];
}

int dict_count(Dict *d)
{
    return d->num;
}

// The callback must not delete entries or look up keys in d: next is read after it returns, and a
// lookup can relink chains or replace the slot array.
void dict_foreach_keyvalue(Dict *d, void (*callback)(void *user, void *key, void *data), void *user)
{
    if (!callback)
        return;
    for (int i = 0; i < d->hashsize; i++)
        for (DictEntry *e = d->slots[i]; e; e = e->next)
            callback(user, e->key, e->data);
}

void dict_foreach_value(Dict *d, void (*callback)(void *data))
{
    if (!callback)
        return;
    for (int i = 0; i < d->hashsize; i++)
        for (DictEntry *e = d->slots[i]; e; e = e->next)
            callback(e->data);
}

// On 64-bit platforms this drops the upper half, so different pointers can print alike.
static unsigned low32(const void *p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

void dict_dump(Dict *d, FILE *fp, const char *prefix)
{
    for (int i = 0; i < d->hashsize; i++) {
        for (DictEntry *e = d->slots[i]; e; e = e->next) {
            if (d->key_type == &charptr_type) {
                const char *k = static_cast<const char *>(e->key);
                fprintf(fp, "%s%s=%08x\n", prefix, k ? k : "(null)", low32(e->data));
            } else {
                fprintf(fp, "%s%08x=%08x\n", prefix, low32(e->key), low32(e->data));
            }
        }
    }
}

void dict_free_all(Dict *d, bool free_keys, void (*release)(void *data))
{
    for (int i = 0; i < d->hashsize; i++) {
        DictEntry *e = d->slots[i];
        while (e) {
            // The next pointer is saved first because e is freed before the loop moves on.
            DictEntry *next = e->next;
            if (free_keys)
                d->key_type->free(e->key);
            if (release)
                release(e->data);
            jal_free(e);
            e = next;
        }
    }
    jal_free(d->slots);
    d->slots = nullptr;
    d->key_type = nullptr;
    d->hashsize = 0;
    d->num = 0;
}

void dict_clear(Dict *d)
{
    dict_free_all(d, true, nullptr);
}

// The keys are left alone, so they must belong to someone else or be released by other means.
void dict_clear_shallow(Dict *d)
{
    dict_free_all(d, false, nullptr);
}

void dict_destroy(Dict *d)
{
    if (!d)
        return;
    dict_clear(d);
    jal_free(d);
}

void dict_destroy_shallow(Dict *d)
{
    dict_clear_shallow(d);
    jal_free(d);
}

// Keys are duplicated but data pointers are shared, so release the data through one of the two
// tables only. The slot count is the same, so entries keep their slot, though each chain comes out
// in reverse order.
Dict *dict_clone(Dict *d)
{
    Dict *c = static_cast<Dict *>(jal_alloc(sizeof(Dict)));
    c->key_type = d->key_type;
    c->hashsize = d->hashsize;
    c->num = d->num;
    c->slots = new_slots(d->hashsize);
    for (int i = 0; i < d->hashsize; i++) {
        for (DictEntry *e = d->slots[i]; e; e = e->next) {
            DictEntry *n = static_cast<DictEntry *>(jal_alloc(sizeof(DictEntry)));
            n->key = d->key_type->dup(e->key);
            n->hash = e->hash;
            n->data = e->data;
            unsigned s = slot_of(e->hash, c->hashsize);
            n->next = c->slots[s];
            c->slots[s] = n;
        }
    }
    return c;
}

// ---- StringMap ----

void map_init(StringMap *map)
{
    map->dict = static_cast<Dict *>(jal_calloc(sizeof(Dict)));
    dict_init(map->dict, 1);
}

void map_put(StringMap *map, CountedString name, CountedString value)
{
    char *n = string_cstr(&name);
    char *v = string_cstr(&value);
    // The table duplicates the name, so n is freed afterwards, while v is stored as it is and
    // belongs to the map until map_clear.
    dict_put(map->dict, n, v);
    jal_free(n);
}

// The returned text still belongs to the map and is gone after map_clear.
char *map_lookup(StringMap *map, const char *name)
{
    return static_cast<char *>(dict_lookup(map->dict, name));
}

void map_dump(StringMap *map, FILE *fp, const char *)
{
    Dict *d = map->dict;
    for (int i = 0; i < d->hashsize; i++)
        for (DictEntry *e = d->slots[i]; e; e = e->next)
            fprintf(fp, "%s=%s\n", static_cast<const char *>(e->key), static_cast<const char *>(e->data));
}

void map_clear(StringMap *map)
{
    // A second clear finds null and returns; using the map again takes a map_init.
    if (!map->dict)
        return;
    dict_free_all(map->dict, true, freestring);
    jal_free(map->dict);
    map->dict = nullptr;
}

// Frees the map record itself as well, so it must be a block from the allocator, not a local or a
// member.
void map_destroy(StringMap *map)
{
    map_clear(map);
    jal_free(map);
}
