/*
 * Collects the constants of an ABC file in deduplicating tables, hands out their indices and
 * finally serialises them. The register calls all pass through array_append_or_increase, which
 * finds or appends a key and counts repeats; pool_optimize later uses those counts to move
 * frequent keys to small indices. That sort renumbers entries, so the workable order is to
 * register everything, optimise, and only then fetch indices with the find calls for the rest of
 * the file. pool_write may still append entries, but appending leaves the indices already fetched
 * unchanged.
 */
#include "as3/abc/pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "swf/tags.h"

// Fills entry 0 at once, so the first real key lands at index 1 and a result of 0 stays free to
// mean "none".
static NamedArray *table_new(const KeyType *type, const void *first_key)
{
    NamedArray *a = array_new2(type);
    array_append(a, first_key, nullptr);
    return a;
}

ConstantPool *pool_new()
{
    ConstantPool *p = static_cast<ConstantPool *>(jal_calloc(sizeof(ConstantPool)));
    // Signed values share the unsigned key type. The pool reads these keys back as int32_t, so -1
    // goes in and comes out as the same 32 bits.
    p->x_ints = table_new(&uint_type, nullptr);
    p->x_uints = table_new(&uint_type, nullptr);
    p->x_floats = table_new(&float_type, nullptr);
    p->x_strings = table_new(&stringstruct_type, nullptr);
    // The zero namespace is a real key here, so looking it up gives position 0 rather than a miss;
    // the other tables hold a null key in that place.
    p->x_namespaces = table_new(&namespace_type, &zeronamespace);
    p->x_namespace_sets = table_new(&namespace_set_type, nullptr);
    p->x_multinames = table_new(&multiname_type, nullptr);
    return p;
}

void pool_destroy(ConstantPool *pool)
{
    if (!pool)
        return;
    // A new table must be added to this list and to the one in pool_optimize, or it would be
    // leaked here and left unsorted there.
    for (NamedArray *a : {pool->x_ints, pool->x_uints, pool->x_floats, pool->x_strings, pool->x_namespaces,
                          pool->x_namespace_sets, pool->x_multinames})
        array_free(a);
    jal_free(pool);
}

// ---- registration ----

static intptr_t uses(const NamedArray *a, int i)
{
    return reinterpret_cast<intptr_t>(a->d[i].data);
}

// A new key starts with a null data word, which reads as a count of 0. Registering the same string
// three times therefore gives the same index three times and leaves a count of 2.
static int array_append_or_increase(NamedArray *a, const void *key)
{
    int pos = array_find(a, key);
    if (pos >= 0) {
        // The count is kept in the pointer-sized data word itself; it is never dereferenced and
        // needs no freeing.
        a->d[pos].data = reinterpret_cast<void *>(uses(a, pos) + 1);
        return pos;
    }
    return array_append(a, key, nullptr);
}

// A registration of a key that is there gives a real index.
static int registered(int pos)
{
    // Position 0 would mean that the key matched the reserved entry, and the written file would
    // then refer to no value at all.
    jal_check(pos != 0);
    return pos;
}

int pool_register_int(ConstantPool *pool, int32_t i)
{
    return registered(array_append_or_increase(pool->x_ints, &i));
}

int pool_register_uint(ConstantPool *pool, uint32_t u)
{
    return registered(array_append_or_increase(pool->x_uints, &u));
}

int pool_register_float(ConstantPool *pool, double d)
{
    return registered(array_append_or_increase(pool->x_floats, &d));
}

int pool_register_string(ConstantPool *pool, const char *text)
{
    if (!text)
        return 0;
    CountedString s = string_new2(text);
    return pool_register_string2(pool, &s);
}

int pool_register_string2(ConstantPool *pool, const CountedString *s)
{
    // A record without text counts as no string, which is different from an empty text: that has a
    // non-null pointer and gets an entry of its own.
    if (!s || !s->str)
        return 0;
    return registered(array_append_or_increase(pool->x_strings, s));
}

int pool_register_namespace(ConstantPool *pool, const Namespace *ns)
{
    if (!ns)
        return 0;
    int pos = array_append_or_increase(pool->x_namespaces, ns);
    // This table cannot use registered(), since 0 is a proper answer here, but only for the zero
    // namespace.
    jal_check(pos != 0 || ns->access == ZERONAMESPACE);
    return pos;
}

int pool_register_namespace_set(ConstantPool *pool, const NamespaceSet *set)
{
    if (!set)
        return 0;
    return registered(array_append_or_increase(pool->x_namespace_sets, set));
}

int pool_register_multiname(ConstantPool *pool, const Multiname *m)
{
    if (!m)
        return 0;
    return registered(array_append_or_increase(pool->x_multinames, m));
}

int pool_register_multiname2(ConstantPool *pool, const char *name)
{
    if (!name)
        return 0;
    Multiname *m = multiname_fromstring(name);
    int pos = pool_register_multiname(pool, m);
    // The parsed multiname is only a search key; the table has made its own copy if it needed one.
    multiname_destroy(m);
    return pos;
}

int constant_get_index(ConstantPool *pool, const Constant *c)
{
    if (!c)
        return 0;
    switch (c->type) {
    case CONSTANT_UNDEFINED:
        return 0;
    case CONSTANT_STRING:
        return pool_register_string2(pool, c->s);
    case CONSTANT_INT:
        return pool_register_int(pool, c->i);
    case CONSTANT_UINT:
        return pool_register_uint(pool, c->u);
    case CONSTANT_FLOAT:
        return pool_register_float(pool, c->f);
    case CONSTANT_FALSE:
    case CONSTANT_TRUE:
    case CONSTANT_NULL:
        // The kind byte alone tells these three apart, so nothing is registered. The index only
        // has to differ from 0, which in this place would say that there is no value.
        return 1;
    case CONSTANT_PRIVATE_NAMESPACE:
    case CONSTANT_NAMESPACE:
    case CONSTANT_PACKAGE_NAMESPACE:
    case CONSTANT_PACKAGEINTERNAL_NAMESPACE:
    case CONSTANT_PROTECTED_NAMESPACE:
    case CONSTANT_EXPLICIT_NAMESPACE:
    case CONSTANT_STATICPROTECTED_NAMESPACE:
        jal_check(c->ns);
        // The kind byte is written from the constant while the index leads to the namespace, so
        // the two must agree on the kind of namespace.
        jal_check(c->type == c->ns->access);
        return pool_register_namespace(pool, c->ns);
    default:
        fprintf(stderr, "invalid constant type %02x\n", static_cast<unsigned>(c->type));
        return 0;
    }
}

// ---- finding ----

// The index of a key, 0 when it is not there (or is entry 0).
static int find(NamedArray *a, const void *key)
{
    int pos = array_find(a, key);
    // array_find tells a miss by a negative position; it is folded into 0 here, so callers can
    // write the result straight into the file.
    return pos > 0 ? pos : 0;
}

int pool_find_int(ConstantPool *pool, int32_t i)
{
    int pos = find(pool->x_ints, &i);
    if (!pos)
        fprintf(stderr, "Couldn't find int \"%d\" in constant pool\n", i);
    return pos;
}

int pool_find_uint(ConstantPool *pool, uint32_t u)
{
    int pos = find(pool->x_uints, &u);
    if (!pos)
        fprintf(stderr, "Couldn't find uint \"%d\" in constant pool\n", static_cast<int>(u));
    return pos;
}

int pool_find_float(ConstantPool *pool, double d)
{
    // The only find that stays silent on a miss, so a caller has to test for 0 itself.
    return find(pool->x_floats, &d);
}

int pool_find_string(ConstantPool *pool, const char *text)
{
    if (!text)
        return 0;
    CountedString s = string_new2(text);
    int pos = find(pool->x_strings, &s);
    if (!pos)
        fprintf(stderr, "Couldn't find string \"%s\" in constant pool\n", text);
    return pos;
}

int pool_find_namespace(ConstantPool *pool, const Namespace *ns)
{
    if (!ns)
        return 0;
    // Calls array_find directly, because find() would turn the zero namespace's position 0 into a
    // miss and print a message for it.
    int pos = array_find(pool->x_namespaces, ns);
    if (pos < 0) {
        char *text = namespace_tostring(ns);
        fprintf(stderr, "Couldn't find namespace \"%s\" %p in constant pool\n", text,
                static_cast<const void *>(ns));
        jal_free(text);
        return 0;
    }
    return pos;
}

// A find of a record key, with a miss told by the key's text.
template <class T>
static int find_record(NamedArray *a, const T *key, char *(*text_of)(const T *), const char *what)
{
    if (!key)
        return 0;
    int pos = find(a, key);
    if (!pos) {
        // The text is made just for the message and belongs to this function.
        char *text = text_of(key);
        fprintf(stderr, "Couldn't find %s \"%s\" in constant pool\n", what, text);
        jal_free(text);
    }
    return pos;
}

int pool_find_namespace_set(ConstantPool *pool, const NamespaceSet *set)
{
    return find_record(pool->x_namespace_sets, set, namespace_set_tostring, "namespace_set");
}

int pool_find_multiname(ConstantPool *pool, const Multiname *m)
{
    return find_record(pool->x_multinames, m, multiname_tostring, "multiname");
}

// ---- lookup by index ----

template <class T> static const T *key_at(NamedArray *a, int i)
{
    return static_cast<const T *>(array_getkey(a, i));
}

int32_t pool_lookup_int(ConstantPool *pool, int i)
{
    const int32_t *v = key_at<int32_t>(pool->x_ints, i);
    // A null key, as entry 0 has, reads as the default value, so a caller cannot tell index 0 from
    // a stored zero.
    return v ? *v : 0;
}

uint32_t pool_lookup_uint(ConstantPool *pool, int i)
{
    const uint32_t *v = key_at<uint32_t>(pool->x_uints, i);
    return v ? *v : 0;
}

double pool_lookup_float(ConstantPool *pool, int i)
{
    const double *v = key_at<double>(pool->x_floats, i);
    return v ? *v : std::nan("");
}

const char *pool_lookup_string(ConstantPool *pool, int i)
{
    const CountedString *s = key_at<CountedString>(pool->x_strings, i);
    // Gives the bare pointer without the length. Text that may contain zero bytes has to be
    // fetched with pool_lookup_string2.
    return s ? s->str : nullptr;
}

CountedString pool_lookup_string2(ConstantPool *pool, int i)
{
    const CountedString *s = key_at<CountedString>(pool->x_strings, i);
    return s ? *s : CountedString{nullptr, 0};
}

Namespace *pool_lookup_namespace(ConstantPool *pool, int i)
{
    const Namespace *ns = key_at<Namespace>(pool->x_namespaces, i);
    // Falls back to entry 0, so the caller gets a namespace instead of null. The pointer is the
    // table's own key: changing its contents would put it out of step with the key-to-index map.
    return const_cast<Namespace *>(ns ? ns : key_at<Namespace>(pool->x_namespaces, 0));
}

NamespaceSet *pool_lookup_namespace_set(ConstantPool *pool, int i)
{
    return const_cast<NamespaceSet *>(key_at<NamespaceSet>(pool->x_namespace_sets, i));
}

Multiname *pool_lookup_multiname(ConstantPool *pool, int i)
{
    return const_cast<Multiname *>(key_at<Multiname>(pool->x_multinames, i));
}

// ---- optimisation ----

static bool compare_arrayentry(const NamedArrayEntry &a, const NamedArrayEntry &b)
{
    // Greater-than sorts in descending order. It has to stay strict, since std::stable_sort
    // requires that equal elements compare false both ways.
    return reinterpret_cast<intptr_t>(a.data) > reinterpret_cast<intptr_t>(b.data);
}

// Stands in for a key type's dup and returns the very same pointer, so the rebuilt table takes
// over the existing keys and pointers to them stay valid.
static void *nodup(const void *key)
{
    return const_cast<void *>(key);
}

// Sorts a table from index 1 by use count and rebuilds its key-to-index map
// on the same keys: the new map is built under a copy of the key type whose
// dup keeps the key, and the old map goes without freeing its keys.
static void reshuffle_array(NamedArray *&a)
{
    std::vector<NamedArrayEntry> entries(a->d, a->d + a->num);
    // Skipping entry 0 relies on table_new having filled it. With counts 0, 2, 2 at indices 1, 2,
    // 3, the old entries 2 and 3 move to 1 and 2, and the old entry 1 moves to 3.
    std::stable_sort(entries.begin() + 1, entries.end(), compare_arrayentry);
    const KeyType *real = a->entry2pos->key_type;
    KeyType borrowed = *real;
    borrowed.dup = nodup;
    NamedArray *sorted = array_new2(&borrowed);
    for (const NamedArrayEntry &e : entries)
        array_append(sorted, e.name, e.data);
    // The borrowed type is a local variable and must not be left behind in the map. With the real
    // type back, later registrations copy their keys again.
    sorted->entry2pos->key_type = real;
    dict_destroy_shallow(a->entry2pos);
    jal_free(a->d);
    jal_free(a);
    a = sorted;
}

// Worth doing because indices are written as variable-length numbers: up to 127 they take one
// byte, from 128 on at least two. Indices handed out before this call no longer hold; they have to
// be fetched again with the find calls.
void pool_optimize(ConstantPool *pool)
{
    for (NamedArray **a : {&pool->x_ints, &pool->x_uints, &pool->x_floats, &pool->x_strings,
                           &pool->x_namespaces, &pool->x_namespace_sets, &pool->x_multinames})
        reshuffle_array(*a);
}

// ---- writing ----

static bool has_namespace_field(int type)
{
    // The run-time qualified kinds are left out because their namespace comes from the stack when
    // the instruction runs.
    return type == QNAME || type == QNAMEA;
}

static bool has_name_field(int type)
{
    // The kinds ending in L are missing here since their name is taken from the stack. RTQNAMEL
    // and RTQNAMELA have neither name, namespace nor set, so only their kind byte is written.
    return type == QNAME || type == QNAMEA || type == RTQNAME || type == RTQNAMEA || type == MULTINAME ||
           type == MULTINAMEA;
}

static bool has_set_field(int type)
{
    return type == MULTINAME || type == MULTINAMEA || type == MULTINAMEL || type == MULTINAMELA;
}

// The parts of a multiname fit its kind. A kind with a name field may go
// without a name (the any-name, index 0); namespaces and sets are never
// missing where the kind has them.
static void check_multiname(const Multiname *m)
{
    jal_check(has_name_field(m->type) || has_set_field(m->type) || m->type == RTQNAMEL ||
              m->type == RTQNAMELA);
    // The two negations reduce pointer and condition to booleans, so this demands a namespace
    // exactly when the kind has the field.
    jal_check(!m->ns == !has_namespace_field(m->type));
    jal_check(!m->name || has_name_field(m->type));
    jal_check(!m->namespace_set == !has_set_field(m->type));
}

// Table sizes are taken again each time: registering may grow the tables.
static void register_nested(ConstantPool *pool)
{
    // The three loops run from the outside in: multinames add sets, namespaces and strings, sets
    // add namespaces, and namespaces add strings. In another order, a namespace brought in by a
    // late set would never get its name registered.
    for (int i = 1; i < pool->x_multinames->num; i++) {
        const Multiname *m = key_at<Multiname>(pool->x_multinames, i);
        pool_register_namespace(pool, m->ns);
        pool_register_namespace_set(pool, m->namespace_set);
        pool_register_string(pool, m->name);
    }
    for (int i = 1; i < pool->x_namespace_sets->num; i++) {
        const NamespaceSet *set = key_at<NamespaceSet>(pool->x_namespace_sets, i);
        for (Namespace *ns : list_items<Namespace>(set->namespaces))
            pool_register_namespace(pool, ns);
    }
    for (int i = 1; i < pool->x_namespaces->num; i++)
        pool_register_string(pool, key_at<Namespace>(pool->x_namespaces, i)->name);
}

static void write_count(Tag *tag, const NamedArray *a)
{
    // The stored count includes the reserved entry, so three real entries are written as 4, while
    // a table with only entry 0 is written as 0.
    swf_SetU30(tag, a->num > 1 ? static_cast<U32>(a->num) : 0);
}

void pool_write(ConstantPool *pool, Tag *tag)
{
    // Has to come before the first count is written: from here on the tables are only searched, so
    // that no count or index already in the tag goes stale.
    register_nested(pool);

    write_count(tag, pool->x_ints);
    for (int i = 1; i < pool->x_ints->num; i++)
        swf_SetABCS32(tag, *key_at<int32_t>(pool->x_ints, i));
    write_count(tag, pool->x_uints);
    for (int i = 1; i < pool->x_uints->num; i++)
        swf_SetABCU32(tag, *key_at<uint32_t>(pool->x_uints, i));
    write_count(tag, pool->x_floats);
    for (int i = 1; i < pool->x_floats->num; i++)
        swf_SetD64(tag, *key_at<double>(pool->x_floats, i));
    write_count(tag, pool->x_strings);
    for (int i = 1; i < pool->x_strings->num; i++) {
        const CountedString *s = key_at<CountedString>(pool->x_strings, i);
        // Writes the stored length along with the bytes, so zero bytes inside the text survive.
        swf_SetU30String(tag, s->str, s->len);
    }
    write_count(tag, pool->x_namespaces);
    for (int i = 1; i < pool->x_namespaces->num; i++) {
        const Namespace *ns = key_at<Namespace>(pool->x_namespaces, i);
        swf_SetU8(tag, ns->access);
        // A namespace without a name gets 0 here without a message, since a null text is not
        // searched for.
        swf_SetU30(tag, static_cast<U32>(pool_find_string(pool, ns->name)));
    }
    write_count(tag, pool->x_namespace_sets);
    for (int i = 1; i < pool->x_namespace_sets->num; i++) {
        const NamespaceSet *set = key_at<NamespaceSet>(pool->x_namespace_sets, i);
        swf_SetU30(tag, static_cast<U32>(list_length_(set->namespaces)));
        for (Namespace *ns : list_items<Namespace>(set->namespaces))
            swf_SetU30(tag, static_cast<U32>(pool_find_namespace(pool, ns)));
    }
    write_count(tag, pool->x_multinames);
    for (int i = 1; i < pool->x_multinames->num; i++) {
        const Multiname *m = key_at<Multiname>(pool->x_multinames, i);
        // Checked before the kind byte goes out, because a reader decides from that byte alone
        // which fields follow.
        check_multiname(m);
        swf_SetU8(tag, static_cast<U8>(m->type));
        if (has_namespace_field(m->type))
            swf_SetU30(tag, static_cast<U32>(pool_find_namespace(pool, m->ns)));
        if (has_name_field(m->type))
            swf_SetU30(tag, static_cast<U32>(pool_find_string(pool, m->name)));
        if (has_set_field(m->type))
            swf_SetU30(tag, static_cast<U32>(pool_find_namespace_set(pool, m->namespace_set)));
    }
}
