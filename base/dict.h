#ifndef BASE_DICT_H
#define BASE_DICT_H

#include <cstdint>
#include <cstdio>

#include "base/strings.h"

// The operations a Dict applies to its keys. equals is always called with the
// stored key first and the probe second.
struct KeyType {
    bool (*equals)(const void *stored, const void *probe);
    uint32_t (*hash)(const void *key);
    void *(*dup)(const void *key);
    void (*free)(void *stored);
};

extern const KeyType charptr_type;      // C strings; null is a valid key
extern const KeyType stringstruct_type; // CountedString pointers
extern const KeyType ptr_type;          // object identity
extern const KeyType int_type;          // integers held in the key word

bool charptr_equals(const void *stored, const void *probe);
uint32_t charptr_hash(const void *key);
void *charptr_dup(const void *key);
void charptr_free(void *stored);

bool stringstruct_equals(const void *stored, const void *probe);
uint32_t stringstruct_hash(const void *key);
void *stringstruct_dup(const void *key); // string_dup3 of the key
void stringstruct_free(void *stored);

bool ptr_equals(const void *stored, const void *probe);
uint32_t ptr_hash(const void *key);
void *ptr_dup(const void *key);
void ptr_free(void *stored);

bool int_equals(const void *stored, const void *probe);
uint32_t int_hash(const void *key);
void *int_dup(const void *key);
void int_free(void *stored);

struct DictEntry {
    void *key;     // the key as made by the key type's dup
    uint32_t hash; // cached, so that growing never hashes again
    void *data;    // never owned
    DictEntry *next;
};

// Chained hash table. Keys are not unique; entries live in slot
// (hash mod hashsize); the table grows only inside lookups that pass a chain
// head, and hits move to the front of their chain.
struct Dict {
    DictEntry **slots;
    const KeyType *key_type;
    int hashsize;
    int num;
};

void dict_init(Dict *d, int size);
void dict_init2(Dict *d, const KeyType *type, int size);
Dict *dict_new();
Dict *dict_new2(const KeyType *type);
DictEntry *dict_put(Dict *d, const void *key, void *data);
DictEntry *dict_put2(Dict *d, const char *text, void *data);
void *dict_lookup(Dict *d, const void *key);
bool dict_contains(Dict *d, const void *key);
int dict_del(Dict *d, const void *key);
int dict_del2(Dict *d, const void *key, void *data);
DictEntry *dict_get_slot(Dict *d, const void *key);
int dict_count(Dict *d);
void dict_foreach_keyvalue(Dict *d, void (*callback)(void *user, void *key, void *data), void *user);
void dict_foreach_value(Dict *d, void (*callback)(void *data));
void dict_dump(Dict *d, FILE *fp, const char *prefix);
void dict_free_all(Dict *d, bool free_keys, void (*release)(void *data));
void dict_clear(Dict *d);
void dict_clear_shallow(Dict *d);
void dict_destroy(Dict *d);
void dict_destroy_shallow(Dict *d);
Dict *dict_clone(Dict *d);
void dict_expand(Dict *d, int size);

// C-string names to C-string values; owns both.
struct StringMap {
    Dict *dict;
};

void map_init(StringMap *map);
void map_put(StringMap *map, CountedString name, CountedString value);
char *map_lookup(StringMap *map, const char *name);
void map_dump(StringMap *map, FILE *fp, const char *prefix);
void map_clear(StringMap *map);
void map_destroy(StringMap *map);

#endif
