#ifndef AS3_ABC_POOL_H
#define AS3_ABC_POOL_H

// The constant pool of an ABC file: seven deduplicating tables (ints, uints,
// doubles, strings, namespaces, namespace sets, multinames) that hand out
// indices while a file is written, count the uses of every value, reorder
// themselves so that the most used values get the smallest indices, and
// write themselves in the file's cpool_info layout.
//
// Every table owns copies of its keys. Entry 0 of each is reserved and never
// written (its key is null, except for the namespace table, where it is a
// copy of the zero namespace). An entry's data word holds its use count: the
// registrations after the first.

#include <cstdint>

#include "as3/abc/names.h"
#include "base/list.h"
#include "base/strings.h"
#include "swf/types.h"

struct ConstantPool {
    NamedArray *x_ints;
    NamedArray *x_uints;
    NamedArray *x_floats;
    NamedArray *x_strings;
    NamedArray *x_namespaces;
    NamedArray *x_namespace_sets;
    NamedArray *x_multinames;
};

ConstantPool *pool_new();
void pool_destroy(ConstantPool *pool);

// Registration: adds the key when absent, otherwise counts one more use, and
// gives the index. A null key gives 0, as does the zero namespace.
int pool_register_int(ConstantPool *pool, int32_t i);
int pool_register_uint(ConstantPool *pool, uint32_t u);
int pool_register_float(ConstantPool *pool, double d);
int pool_register_string(ConstantPool *pool, const char *text);
int pool_register_string2(ConstantPool *pool, const CountedString *s);
int pool_register_namespace(ConstantPool *pool, const Namespace *ns);
int pool_register_namespace_set(ConstantPool *pool, const NamespaceSet *set);
int pool_register_multiname(ConstantPool *pool, const Multiname *m);
int pool_register_multiname2(ConstantPool *pool, const char *name); // the one-string syntax

// The index the file wants beside a constant's kind byte, registering its
// value: 0 for undefined (and null), 1 for true, false and null.
int constant_get_index(ConstantPool *pool, const Constant *c);

// Finding without inserting or counting; a miss gives 0, after a message
// for all tables but the doubles.
int pool_find_int(ConstantPool *pool, int32_t i);
int pool_find_uint(ConstantPool *pool, uint32_t u);
int pool_find_float(ConstantPool *pool, double d);
int pool_find_string(ConstantPool *pool, const char *text);
int pool_find_namespace(ConstantPool *pool, const Namespace *ns);
int pool_find_namespace_set(ConstantPool *pool, const NamespaceSet *set);
int pool_find_multiname(ConstantPool *pool, const Multiname *m);

// The keys themselves (owned by the pool). Index 0, and an index beyond the
// table after a message, give 0, NaN, null, the empty string or (for
// namespaces) the zero namespace.
int32_t pool_lookup_int(ConstantPool *pool, int i);
uint32_t pool_lookup_uint(ConstantPool *pool, int i);
double pool_lookup_float(ConstantPool *pool, int i);
const char *pool_lookup_string(ConstantPool *pool, int i);
CountedString pool_lookup_string2(ConstantPool *pool, int i);
Namespace *pool_lookup_namespace(ConstantPool *pool, int i);
NamespaceSet *pool_lookup_namespace_set(ConstantPool *pool, int i);
Multiname *pool_lookup_multiname(ConstantPool *pool, int i);

// Sorts every table by use count, most used first (entry 0 stays; equal
// counts keep their order).
void pool_optimize(ConstantPool *pool);

// Appends the pool in cpool_info form. Registers first what the entries
// themselves refer to (the namespaces, sets and names of multinames, the
// members of sets, the names of namespaces), so call it after everything
// else that uses the pool has registered.
void pool_write(ConstantPool *pool, Tag *tag);

#endif
