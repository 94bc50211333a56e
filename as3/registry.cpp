/*
 * Keeps the table of classes, global variables and functions that a compilation can name, keyed by
 * package and name, and answers lookups in it. registry_init must come first; registration then
 * adds zeroed records to the table and to a pending list. Types, superclasses and interfaces may
 * at first be unresolved placeholders, which registry_resolve_all replaces with the records found
 * under their names. Later steps look up members along the class graph, mark what is used and
 * build ABC names. registry_drop_user_records frees what is not built in and clears the use marks,
 * so the same table can serve another compilation.
 */
#include "as3/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/crc.h"
#include "base/mem.h"
#include "base/strings.h"

namespace
{

Dict *registry_classes;
List *unresolved;      // records scheduled for resolution, in registration order
Dict *functionobjects; // record -> its pseudo class
List *assets;

// The initializers here and below are positional, so a change in the field order of SlotInfo or
// ClassInfo must be carried over to them. Both records stay out of registry_classes and are handed
// out by address.
ClassInfo nullclass = {
    {INFOTYPE_CLASS, 0, 0, ACCESS_PACKAGE, "", "null", 0}, nullptr, {}, {}, nullptr, nullptr, nullptr};
ClassInfo voidclass = {
    {INFOTYPE_CLASS, 0, 0, ACCESS_PACKAGE, "", "void", 0}, nullptr, {}, {}, nullptr, nullptr, nullptr};

// Null and the empty string count as the same text throughout the lookups, so a record without a
// package matches a probe for package "".
const char *text(const char *s)
{
    return s ? s : "";
}

// Resolution casts whatever a name leads to into a ClassInfo pointer, even a variable or function.
// Test with this before touching fields that only classes have.
bool is_class(const SlotInfo *s)
{
    return s && (s->kind == INFOTYPE_CLASS || s->kind == INFOTYPE_PSEUDO);
}

// A record used only as a lookup key.
SlotInfo key_of(const char *package, const char *name)
{
    // The key borrows the caller's strings and must not outlive them. It serves for probing only,
    // since a table that stored it would keep a pointer to a local.
    SlotInfo key = {};
    key.package = text(package);
    key.name = text(name);
    return key;
}

void schedule(SlotInfo *record)
{
    list_append_(&unresolved, record);
}

// A zeroed record with its own copies of the texts; extra bytes follow it.
template <class T>
T *new_record(uint8_t kind, uint8_t access, const char *package, const char *name, long long extra = 0)
{
    // Computed in 64 bits so that a huge interface count cannot wrap around; jal_calloc takes an
    // int, hence the limit on the next line.
    long long size = sizeof(T) + extra;
    if (size > 0x7FFFFFFF)
        jal_out_of_memory(size);
    T *r = static_cast<T *>(jal_calloc(static_cast<int>(size)));
    r->kind = kind;
    r->access = access;
    r->package = qstrdup(text(package));
    r->name = qstrdup(text(name));
    return r;
}

MemberInfo *register_global(uint8_t kind, uint8_t access, const char *package, const char *name)
{
    jal_check(registry_classes);
    MemberInfo *m = new_record<MemberInfo>(kind, access, package, name);
    // A global has no instance, so it counts as static. Its parent stays null from the zeroed
    // allocation, which ends the walk in registry_use.
    m->flags = FLAG_STATIC;
    // The record is its own key: the table stores the pointer and reads package and name through
    // it, so neither may change while the record is in the table.
    dict_put(registry_classes, m, m);
    schedule(m);
    return m;
}

// Adds the member to one of the class's two tables, with the namespace stored in the package
// field. The member is not scheduled itself: registry_resolve_all reaches it through its class, so
// it has to be added before the class is resolved.
MemberInfo *register_onclass(uint8_t kind, ClassInfo *cls, uint8_t access, const char *ns, const char *name,
                             bool is_static)
{
    MemberInfo *m = new_record<MemberInfo>(kind, access, ns, name);
    if (is_static)
        m->flags = FLAG_STATIC;
    m->parent = cls;
    dict_put(is_static ? &cls->static_members : &cls->members, m, m);
    return m;
}

MemberInfo *find_in(Dict *table, const char *ns, const char *name)
{
    SlotInfo key = key_of(ns, name);
    return static_cast<MemberInfo *>(dict_lookup(table, &key));
}

// The first hit along a superclass chain: instance table (unless static),
// then static table. The walk ends at the chain's end or at a record that is
// no class (an unresolved superclass).
MemberInfo *find_on_chain(ClassInfo *c, const char *ns, const char *name, bool is_static)
{
    // There is no cycle check here, so the superclass chain has to be acyclic;
    // registry_circular_class is the function that detects cycles.
    for (; is_class(c); c = c->superclass) {
        MemberInfo *m = is_static ? nullptr : find_in(&c->members, ns, name);
        if (!m)
            m = find_in(&c->static_members, ns, name);
        if (m)
            return m;
    }
    return nullptr;
}

ClassInfo *resolve_class(ClassInfo *c)
{
    return static_cast<ClassInfo *>(registry_resolve(c));
}

// Replaces the type of a variable, or the return and parameter types of a method, in place. Null
// types stay null, and types already resolved come back unchanged from registry_resolve.
void resolve_member(MemberInfo *m)
{
    if (m->kind == INFOTYPE_VAR) {
        m->type = resolve_class(m->type);
    } else if (m->kind == INFOTYPE_METHOD) {
        m->type = resolve_class(m->type);
        for (List *p = m->params; p; p = p->next)
            p->entry = resolve_class(static_cast<ClassInfo *>(p->entry));
    } else {
        fprintf(stderr, "Internal Error: bad slot %s", text(m->name));
    }
}

void resolve_members(Dict *table)
{
    for (int i = 0; i < table->hashsize; i++)
        for (DictEntry *e = table->slots[i]; e; e = e->next)
            resolve_member(static_cast<MemberInfo *>(e->data));
}

// Looks the class up on first use and remembers it in the caller's slot, which is why the slot
// comes by reference. The slots are not reset by registry_drop_user_records, so the class found
// has to be a built-in one.
ClassInfo *cached(ClassInfo *&slot, const char *package, const char *name)
{
    if (!slot)
        slot = static_cast<ClassInfo *>(registry_safefind(package, name));
    return slot;
}

ClassInfo *movieclip_class, *namespace_class, *xmllist_class, *xml_class, *date_class, *regexp_class,
    *number_class, *boolean_class, *uint_class, *int_class, *array_class, *string_class, *object_class;

} // namespace

// ---- key types ----

bool slotinfo_equals(const void *stored, const void *probe)
{
    // Both arguments may be any kind of record, because only the SlotInfo part is read. Kind and
    // access play no role, so a class and a variable with the same package and name are equal
    // keys.
    const SlotInfo *a = static_cast<const SlotInfo *>(stored);
    const SlotInfo *b = static_cast<const SlotInfo *>(probe);
    return !strcmp(text(a->name), text(b->name)) && !strcmp(text(a->package), text(b->package));
}

uint32_t slotinfo_hash(const void *key)
{
    const SlotInfo *s = static_cast<const SlotInfo *>(key);
    return crc32_add_string(crc32_add_string(0, s->package), s->name);
}

// Hashes the name alone, so members that share a name but differ in namespace fall into the same
// chain. slotinfo_equals still compares the namespace, so a lookup finds the exact one.
uint32_t memberinfo_hash(const void *key)
{
    return crc32_add_string(0, static_cast<const SlotInfo *>(key)->name);
}

// Tables with these key types hold the record's own pointer instead of a copy. Freeing the records
// is therefore the job of the code here, and dummy_destroy leaves them alone.
void *dummy_clone(const void *key)
{
    return const_cast<void *>(key);
}

void dummy_destroy(void *) {}

const KeyType slotinfo_type = {slotinfo_equals, slotinfo_hash, dummy_clone, dummy_destroy};
const KeyType memberinfo_type = {slotinfo_equals, memberinfo_hash, dummy_clone, dummy_destroy};

// ---- registration ----

void registry_init()
{
    // The table survives registry_drop_user_records, so a repeated call keeps it and does not
    // build the built-in classes again.
    if (!registry_classes)
        registry_classes = builtin_getclasses();
}

ClassInfo *classinfo_register(uint8_t access, const char *package, const char *name, int num_interfaces)
{
    jal_check(registry_classes && num_interfaces >= 0);
    // The interface array lives in the same block, right behind the record.
    ClassInfo *c = new_record<ClassInfo>(INFOTYPE_CLASS, access, package, name,
                                         (num_interfaces + 1LL) * sizeof(ClassInfo *));
    // The block has room for one pointer more than asked for, and the allocation is zeroed. With
    // num_interfaces 2 there are three slots: the caller fills the first two and the third stays
    // null, which is where the loops over interfaces stop. The array goes away with the record and
    // must not be freed separately.
    c->interfaces = reinterpret_cast<ClassInfo **>(c + 1);
    dict_init2(&c->members, &memberinfo_type, 8);
    dict_init2(&c->static_members, &memberinfo_type, 8);
    dict_put(registry_classes, c, c);
    schedule(c);
    return c;
}

MemberInfo *varinfo_register_global(uint8_t access, const char *package, const char *name)
{
    return register_global(INFOTYPE_VAR, access, package, name);
}

MemberInfo *methodinfo_register_global(uint8_t access, const char *package, const char *name)
{
    return register_global(INFOTYPE_METHOD, access, package, name);
}

MemberInfo *varinfo_register_onclass(ClassInfo *cls, uint8_t access, const char *ns, const char *name,
                                     bool is_static)
{
    return register_onclass(INFOTYPE_VAR, cls, access, ns, name, is_static);
}

MemberInfo *methodinfo_register_onclass(ClassInfo *cls, uint8_t access, const char *ns, const char *name,
                                        bool is_static)
{
    return register_onclass(INFOTYPE_METHOD, cls, access, ns, name, is_static);
}

// ---- lookup ----

SlotInfo *registry_find(const char *package, const char *name)
{
    jal_check(registry_classes);
    SlotInfo key = key_of(package, name);
    return static_cast<SlotInfo *>(dict_lookup(registry_classes, &key));
}

// For names that have to exist. The name is printed before the check, so the failure tells which
// one was missing.
SlotInfo *registry_safefind(const char *package, const char *name)
{
    SlotInfo *s = registry_find(package, name);
    if (!s) {
        fprintf(stderr, "%s.%s\n", text(package), text(name));
        jal_check(s);
    }
    return s;
}

// The superclasses argument picks the range: 0 looks in one table of cls alone, 1 starts at cls
// and climbs, and other values start at its superclass, skipping the members of cls itself. With
// 0, an instance lookup does not fall back to the static table as the chain walk does.
MemberInfo *registry_findmember(ClassInfo *cls, const char *ns, const char *name, int superclasses,
                                bool is_static)
{
    if (!is_class(cls))
        return nullptr;
    if (superclasses == 0)
        return find_in(is_static ? &cls->static_members : &cls->members, ns, name);

    MemberInfo *m = find_on_chain(superclasses == 1 ? cls : cls->superclass, ns, name, is_static);
    if (m)
        return m;
    // Interfaces come after the whole superclass chain, in declared order. Only those listed by
    // cls itself are tried, each with its own superclass chain.
    for (ClassInfo **i = cls->interfaces; i && *i; i++) {
        if ((*i)->kind == INFOTYPE_UNRESOLVED)
            continue;
        if ((m = find_on_chain(*i, ns, name, is_static)))
            return m;
    }
    return nullptr;
}

// Tries the given namespaces in list order, then the empty one, then the AS3 namespace. Each round
// searches the full range, so a superclass member in an earlier namespace wins over a member of
// cls in a later one.
MemberInfo *registry_findmember_nsset(ClassInfo *cls, List *namespaces, const char *name, int superclasses,
                                      bool is_static)
{
    for (Namespace *ns : list_items<Namespace>(namespaces))
        if (MemberInfo *m = registry_findmember(cls, ns->name, name, superclasses, is_static))
            return m;
    if (MemberInfo *m = registry_findmember(cls, "", name, superclasses, is_static))
        return m;
    return registry_findmember(cls, AS3_NAMESPACE_URI, name, superclasses, is_static);
}

// Returns the record a placeholder stands for, or null if the name is unknown; other records come
// back as they are, so calling it twice does no harm. The placeholder is not freed.
SlotInfo *registry_resolve(SlotInfo *record)
{
    if (!record || record->kind != INFOTYPE_UNRESOLVED)
        return record;
    UnresolvedInfo *u = static_cast<UnresolvedInfo *>(record);
    // A non-null package, even an empty one, is the only place searched. A null package means the
    // name was not qualified, and the first namespace that has it wins.
    if (u->package)
        return registry_find(u->package, u->name);
    for (Namespace *ns : list_items<Namespace>(u->namespaces))
        if (SlotInfo *s = registry_find(ns->name, u->name))
            return s;
    return nullptr;
}

void registry_resolve_all()
{
    // The list is detached before the walk, so a record registered from here on starts a new list
    // and waits for the next call. Each record is thus handled once.
    List *todo = unresolved;
    unresolved = nullptr;
    for (SlotInfo *s : list_items<SlotInfo>(todo)) {
        if (s->kind == INFOTYPE_CLASS) {
            ClassInfo *c = static_cast<ClassInfo *>(s);
            c->superclass = resolve_class(c->superclass);
            resolve_members(&c->members);
            resolve_members(&c->static_members);
            for (ClassInfo **i = c->interfaces; i && *i; i++)
                *i = resolve_class(*i);
        } else if (s->kind == INFOTYPE_VAR || s->kind == INFOTYPE_METHOD) {
            resolve_member(static_cast<MemberInfo *>(s));
        } else {
            fprintf(stderr, "Internal Error: object %s.%s has bad type\n", text(s->package), text(s->name));
        }
    }
    list_free_(&todo);
}

// ---- built-in classes by name ----

ClassInfo *registry_getMovieClip()
{
    return cached(movieclip_class, "flash.display", "MovieClip");
}
ClassInfo *registry_getnamespaceclass()
{
    return cached(namespace_class, "", "Namespace");
}
ClassInfo *registry_getxmllistclass()
{
    return cached(xmllist_class, "", "XMLList");
}
ClassInfo *registry_getxmlclass()
{
    return cached(xml_class, "", "XML");
}
ClassInfo *registry_getdateclass()
{
    return cached(date_class, "", "Date");
}
ClassInfo *registry_getregexpclass()
{
    return cached(regexp_class, "", "RegExp");
}
ClassInfo *registry_getnumberclass()
{
    return cached(number_class, "", "Number");
}
ClassInfo *registry_getbooleanclass()
{
    return cached(boolean_class, "", "Boolean");
}
ClassInfo *registry_getuintclass()
{
    return cached(uint_class, "", "uint");
}
ClassInfo *registry_getintclass()
{
    return cached(int_class, "", "int");
}
ClassInfo *registry_getarrayclass()
{
    return cached(array_class, "", "Array");
}
ClassInfo *registry_getstringclass()
{
    return cached(string_class, "", "String");
}
ClassInfo *registry_getobjectclass()
{
    return cached(object_class, "", "Object");
}
ClassInfo *registry_getnullclass()
{
    return &nullclass;
}
ClassInfo *registry_getvoidclass()
{
    return &voidclass;
}

// ---- pseudo classes and types ----

ClassInfo *slotinfo_asclass(SlotInfo *record)
{
    if (!functionobjects)
        functionobjects = dict_new2(&ptr_type);
    if (ClassInfo *c = static_cast<ClassInfo *>(dict_lookup(functionobjects, record)))
        return c;
    ClassInfo *c = static_cast<ClassInfo *>(jal_calloc(sizeof(ClassInfo)));
    c->kind = INFOTYPE_PSEUDO;
    c->access = ACCESS_PACKAGE;
    // Package and name of a pseudo class are string literals, unlike those of registered records,
    // so free_pseudo_class leaves them alone.
    c->package = "";
    dict_init2(&c->members, &memberinfo_type, 1);
    dict_init2(&c->static_members, &memberinfo_type, 1);
    c->data = record;
    uint8_t kind = record ? record->kind : INFOTYPE_UNRESOLVED;
    if (kind == INFOTYPE_METHOD || kind == INFOTYPE_CLASS) {
        c->name = kind == INFOTYPE_METHOD ? "Function" : "Class";
        // With Object as superclass, a member lookup on a function or class value climbs on to the
        // members of Object. The other pseudo classes have no superclass.
        c->superclass = registry_getobjectclass();
    } else {
        c->name = kind == INFOTYPE_VAR ? "Object" : "undefined";
    }
    dict_put(functionobjects, record, c);
    return c;
}

// The type of the value that a name yields. A method gives its own pseudo class, not its return
// type; a variable gives its declared type, which may be null; a class gives null.
ClassInfo *slotinfo_gettype(SlotInfo *record)
{
    if (!record)
        return nullptr;
    if (record->kind == INFOTYPE_METHOD)
        return slotinfo_asclass(record);
    if (record->kind == INFOTYPE_VAR)
        return static_cast<MemberInfo *>(record)->type;
    return nullptr;
}

static bool is_toplevel(const ClassInfo *c, const char *name)
{
    // Compares names, not pointers, so the many pseudo classes called "Function" or "Class" match
    // as well as a registered top-level class of that name.
    return c && c->package && c->name && !*c->package && !strcmp(c->name, name);
}

bool registry_isclassclass(const ClassInfo *cls)
{
    return is_toplevel(cls, "Class");
}

bool registry_isfunctionclass(const ClassInfo *cls)
{
    return is_toplevel(cls, "Function");
}

// Compares the first five characters only, so both "flash" and "flash.display" pass.
bool registry_ispackage(const char *text)
{
    return text && !strncmp(text, "flash", 5);
}

// ---- ABC names ----

Namespace access2namespace(uint8_t access, const char *name)
{
    // The namespace borrows the name without copying it, so it is valid only as long as that
    // string.
    Namespace ns = {};
    ns.access = access;
    ns.name = const_cast<char *>(name);
    return ns;
}

Multiname *classinfo_to_multiname(const SlotInfo *cls)
{
    if (!cls)
        return nullptr;
    Namespace ns = access2namespace(cls->access, text(cls->package));
    return multiname_new(&ns, text(cls->name));
}

// Fills storage of the caller and allocates nothing: m points to n, and both point into the
// record's texts. The record and n must therefore outlive m.
void registry_fill_multiname(Multiname *m, Namespace *n, const SlotInfo *record)
{
    *n = access2namespace(record->access, text(record->package));
    *m = {};
    m->type = QNAME;
    m->ns = n;
    m->name = const_cast<char *>(text(record->name));
}

// ---- marks and asset bundles ----

void use_asset(AssetBundle *bundle)
{
    if (!bundle || bundle->used)
        return;
    // Marked before the dependencies are followed, so bundles that depend on each other do not
    // recurse forever.
    bundle->used = 1;
    for (AssetBundle *dep : list_items<AssetBundle>(bundle->dependencies))
        use_asset(dep);
}

// Marks a record and what it needs to exist: a member pulls in its class, and a class its asset
// bundle, interfaces and superclass. It does not go the other way, so marking a class leaves its
// members unmarked.
void registry_use(SlotInfo *record)
{
    if (!record || (record->flags & FLAG_USED))
        return;
    // Set before the recursion, so that shared ancestors are walked once and a cycle ends.
    record->flags |= FLAG_USED;
    if (record->kind == INFOTYPE_VAR || record->kind == INFOTYPE_METHOD) {
        registry_use(static_cast<MemberInfo *>(record)->parent);
    } else if (record->kind == INFOTYPE_CLASS) {
        ClassInfo *c = static_cast<ClassInfo *>(record);
        use_asset(c->assets);
        for (ClassInfo **i = c->interfaces; i && *i; i++)
            registry_use(*i);
        registry_use(c->superclass);
    }
}

void registry_add_asset(AssetBundle *bundle)
{
    list_append_(&assets, bundle);
}

List *registry_getassets()
{
    return assets;
}

// ---- records of compilations ----

UnresolvedInfo *unresolvedinfo_new(const char *package, const char *name, List *namespaces)
{
    UnresolvedInfo *u = static_cast<UnresolvedInfo *>(jal_calloc(sizeof(UnresolvedInfo)));
    u->kind = INFOTYPE_UNRESOLVED;
    // Null is kept apart from "" here, because registry_resolve reads a null package as the sign
    // to search the namespaces.
    u->package = package ? qstrdup(package) : nullptr;
    u->name = qstrdup(text(name));
    u->namespaces = namespaces;
    return u;
}

void unresolvedinfo_free(UnresolvedInfo *u)
{
    if (!u)
        return;
    // Must happen before the record is freed. Pseudo classes are found by address, and a later
    // record allocated at the same address would otherwise be given this one's.
    registry_forget(u);
    for (Namespace *ns : list_items<Namespace>(u->namespaces))
        namespace_destroy(ns);
    list_free_(&u->namespaces);
    free(const_cast<char *>(u->package));
    free(const_cast<char *>(u->name));
    free(u);
}

static void free_pseudo_class(ClassInfo *c)
{
    dict_clear(&c->members);
    dict_clear(&c->static_members);
    free(c);
}

void registry_forget(SlotInfo *record)
{
    if (!functionobjects || !record)
        return;
    if (ClassInfo *c = static_cast<ClassInfo *>(dict_lookup(functionobjects, record))) {
        dict_del(functionobjects, record);
        free_pseudo_class(c);
    }
}

// Whether `target` is reachable from c through superclasses and
// interfaces; each class is walked once, so a cycle that does not pass
// through the target ends the walk too.
static bool reaches(ClassInfo *c, ClassInfo *target)
{
    std::unordered_set<ClassInfo *> seen;
    std::vector<ClassInfo *> todo = {c};
    while (!todo.empty()) {
        ClassInfo *x = todo.back();
        todo.pop_back();
        // Looks at one neighbour and returns true if it is the target. Comparing before the seen
        // check lets the search start and end at the same class: with A extends B and B extends A,
        // the walk from A queues B and then meets A again. Records that are not real classes are
        // skipped, so unresolved parents do not count.
        auto follow = [&](ClassInfo *n) {
            if (!n || n->kind != INFOTYPE_CLASS)
                return false;
            if (n == target)
                return true;
            if (seen.insert(n).second)
                todo.push_back(n);
            return false;
        };
        if (follow(x->superclass))
            return true;
        for (ClassInfo **i = x->interfaces; i && *i; i++)
            if (follow(*i))
                return true;
    }
    return false;
}

// Returns a user class that is its own ancestor, or null. Since unresolved links are not followed,
// it finds cycles only among resolved ones. If A extends B and B extends itself, the search from A
// ends without a hit and the one from B reports B.
ClassInfo *registry_circular_class()
{
    if (!registry_classes)
        return nullptr;
    for (int i = 0; i < registry_classes->hashsize; i++)
        for (DictEntry *e = registry_classes->slots[i]; e; e = e->next) {
            SlotInfo *s = static_cast<SlotInfo *>(e->data);
            // Built-in classes are not used as starting points, though the walk from a user class
            // may pass through them.
            if (s->kind != INFOTYPE_CLASS || (s->flags & FLAG_BUILTIN))
                continue;
            ClassInfo *c = static_cast<ClassInfo *>(s);
            if (reaches(c, c))
                return c;
        }
    return nullptr;
}

static void free_member(MemberInfo *m)
{
    free(const_cast<char *>(m->package));
    free(const_cast<char *>(m->name));
    // Only the nodes of the parameter list are freed; the classes they point to belong to others.
    if (m->kind == INFOTYPE_METHOD)
        list_free_(&m->params);
    else
        constant_free(m->value);
    free(m);
}

static void free_members(Dict *table)
{
    for (int i = 0; i < table->hashsize; i++)
        for (DictEntry *e = table->slots[i]; e; e = e->next)
            free_member(static_cast<MemberInfo *>(e->data));
    // The keys are dangling by now, because each was the member just freed. This works since
    // clearing passes keys at most to dummy_destroy, which does not read them.
    dict_clear(table);
}

// Returns the registry to its built-in records. The order matters: the pending list and the pseudo
// classes point at records, so they go before the records do.
void registry_drop_user_records()
{
    list_free_(&unresolved);
    if (!registry_classes)
        return;
    // The pseudo classes first, while every record they are kept for can
    // still be asked whether it is built in.
    if (functionobjects) {
        // Keys are collected first, since registry_forget deletes entries from the very table
        // being walked. The pseudo class of the null record stays.
        std::vector<SlotInfo *> keys;
        for (int i = 0; i < functionobjects->hashsize; i++)
            for (DictEntry *e = functionobjects->slots[i]; e; e = e->next) {
                SlotInfo *s = static_cast<SlotInfo *>(e->key);
                if (s && !(s->flags & FLAG_BUILTIN))
                    keys.push_back(s);
            }
        for (SlotInfo *s : keys)
            registry_forget(s);
    }
    std::vector<SlotInfo *> records;
    for (int i = 0; i < registry_classes->hashsize; i++)
        for (DictEntry *e = registry_classes->slots[i]; e; e = e->next) {
            SlotInfo *s = static_cast<SlotInfo *>(e->data);
            // Built-in records stay but lose their use mark, so the next compilation starts with
            // nothing marked. The cast is there because ~ widens its operand to int.
            if (s->flags & FLAG_BUILTIN)
                s->flags &= static_cast<uint8_t>(~FLAG_USED);
            else
                records.push_back(s);
        }
    for (SlotInfo *s : records) {
        // Taken out while its texts are still alive, because hashing and comparing the key read
        // them.
        dict_del2(registry_classes, s, s);
        if (s->kind == INFOTYPE_CLASS) {
            ClassInfo *c = static_cast<ClassInfo *>(s);
            free_members(&c->members);
            free_members(&c->static_members);
            free(const_cast<char *>(c->package));
            free(const_cast<char *>(c->name));
            free(c);
        } else {
            free_member(static_cast<MemberInfo *>(s));
        }
    }
    // Members of built-in classes carry use marks too.
    for (int i = 0; i < registry_classes->hashsize; i++)
        for (DictEntry *e = registry_classes->slots[i]; e; e = e->next) {
            SlotInfo *s = static_cast<SlotInfo *>(e->data);
            if (s->kind != INFOTYPE_CLASS)
                continue;
            ClassInfo *c = static_cast<ClassInfo *>(s);
            for (Dict *table : {&c->members, &c->static_members})
                for (int k = 0; k < table->hashsize; k++)
                    for (DictEntry *m = table->slots[k]; m; m = m->next)
                        static_cast<SlotInfo *>(m->data)->flags &= static_cast<uint8_t>(~FLAG_USED);
        }
}

// ---- diagnostics ----

const char *infotypename(const SlotInfo *record)
{
    if (!record)
        return "(unknown)";
    switch (record->kind) {
    case INFOTYPE_CLASS:
        return "class";
    case INFOTYPE_VAR:
        return "var";
    case INFOTYPE_METHOD:
        return "function";
    default:
        return "object";
    }
}

// Prints one line to stderr. A variable x of type int in package p with slot 2 gives "var p.x:int
// (slot:2)"; a missing type shows as "*", and slot 0 is left out.
void slotinfo_dump(const SlotInfo *record)
{
    if (record && record->package && *record->package)
        fprintf(stderr, "%s %s.%s", infotypename(record), record->package, text(record->name));
    else
        fprintf(stderr, "%s %s", infotypename(record), record ? text(record->name) : "");
    if (record && record->kind == INFOTYPE_VAR) {
        const MemberInfo *m = static_cast<const MemberInfo *>(record);
        fprintf(stderr, ":%s", m->type ? text(m->type->name) : "*");
        if (m->value) {
            // The text is allocated for the caller, hence the free after printing.
            char *value = constant_tostring(m->value);
            fprintf(stderr, "=%s", text(value));
            free(value);
        }
        if (m->slot)
            fprintf(stderr, " (slot:%d)", m->slot);
    }
    fprintf(stderr, "\n");
}

void registry_dump()
{
    if (!registry_classes)
        return;
    for (int i = 0; i < registry_classes->hashsize; i++)
        for (DictEntry *e = registry_classes->slots[i]; e; e = e->next) {
            const SlotInfo *s = static_cast<const SlotInfo *>(e->data);
            // The dot is printed even when the package is empty, so top-level records appear as
            // ".Name", unlike in slotinfo_dump.
            fprintf(stderr, "[%s] %s.%s\n", access2str(s->access), text(s->package), text(s->name));
        }
}
