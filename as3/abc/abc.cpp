/*
 * Builds the in-memory model of an ActionScript 3 bytecode file and tears it down again. An
 * AbcFile is created first; classes, methods and scripts made for it are pushed onto its arrays,
 * and traits then tie names to them. Those arrays own the objects, while the method and class
 * pointers held by traits, classes, scripts and bodies are plain references. Multinames passed as
 * const pointers are cloned, and non-const ones are taken over. abc_file_free releases it all in
 * one pass, so no pointer into the model may be used after it.
 */
#include "as3/abc/abc.h"

#include <cstring>
#include <string>

#include "as3/abc/flow.h"
#include "base/mem.h"

template <class T> static T *zeroed()
{
    return static_cast<T *>(jal_calloc(sizeof(T)));
}

// The object arrays of a file are plain arrays: every element goes in under
// the empty name.
static void array_push(NamedArray *array, void *element)
{
    array_append(array, "", element);
}

// The cast is unchecked, so T has to be the type that was pushed onto this array.
template <class T> static T *element(NamedArray *array, int i)
{
    return static_cast<T *>(array_getvalue(array, i));
}

// ---- files ----

AbcFile *abc_file_new()
{
    AbcFile *f = zeroed<AbcFile>();
    f->flags = 1;
    f->metadata = array_new1();
    f->methods = array_new1();
    f->classes = array_new1();
    f->scripts = array_new1();
    f->method_bodies = array_new1();
    return f;
}

// Releases what the entries point to through the callback, then the list itself. The callback must
// leave the list nodes alone, because l->next is read after it returns.
static void free_list_of(List **list, void (*release)(void *))
{
    for (List *l = *list; l; l = l->next)
        release(l->entry);
    list_free_(list);
}

static void release_multiname(void *p)
{
    multiname_destroy(static_cast<Multiname *>(p));
}

static void release_constant(void *p)
{
    constant_free(static_cast<Constant *>(p));
}

// An exception entry owns both of its names as well as its own memory.
static void release_exception(void *p)
{
    AbcException *e = static_cast<AbcException *>(p);
    multiname_destroy(e->exc_type);
    multiname_destroy(e->var_name);
    jal_free(e);
}

// Metadata is an array of arrays. The values of each inner array are freed one by one before the
// array that leads to them, and a null inner array is skipped.
static void free_metadata(NamedArray *metadata)
{
    for (int i = 0; i < metadata->num; i++) {
        NamedArray *items = element<NamedArray>(metadata, i);
        if (!items)
            continue;
        for (int j = 0; j < items->num; j++)
            jal_free(array_getvalue(items, j));
        array_free(items);
    }
    array_free(metadata);
}

void abc_file_free(AbcFile *file)
{
    if (!file)
        return;
    free_metadata(file->metadata);
    // Methods are freed once, here, through the file's array. Constructors, script initialisers
    // and method traits refer to the same objects, so the loops below must not follow their method
    // pointers.
    for (int i = 0; i < file->methods->num; i++) {
        AbcMethod *m = element<AbcMethod>(file->methods, i);
        multiname_destroy(m->return_type);
        free_list_of(&m->parameters, release_multiname);
        free_list_of(&m->optional_parameters, release_constant);
        jal_free(m->name);
        jal_free(m);
    }
    array_free(file->methods);
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = element<AbcClass>(file->classes, i);
        multiname_destroy(c->classname);
        multiname_destroy(c->superclass);
        namespace_destroy(c->protectedNS);
        free_list_of(&c->interfaces, release_multiname);
        traits_free(c->traits);
        traits_free(c->static_traits);
        jal_free(c);
    }
    array_free(file->classes);
    for (int i = 0; i < file->scripts->num; i++) {
        AbcScript *s = element<AbcScript>(file->scripts, i);
        traits_free(s->traits);
        jal_free(s);
    }
    array_free(file->scripts);
    for (int i = 0; i < file->method_bodies->num; i++) {
        AbcMethodBody *b = element<AbcMethodBody>(file->method_bodies, i);
        code_free(b->code);
        free_list_of(&b->exceptions, release_exception);
        traits_free(b->traits);
        codestats_free(b->stats);
        jal_free(b);
    }
    array_free(file->method_bodies);
    jal_free(file->name);
    jal_free(file);
}

void swf_FreeABC(AbcFile *file)
{
    abc_file_free(file);
}

// ---- methods ----

void abc_method_init(AbcMethod *m, AbcFile *file, Multiname *returntype, int with_body)
{
    // The index is read before the push, so it equals the method's position in file->methods: with
    // two methods present, the new one gets index 2. The file frees m with jal_free later, so m
    // must come from the matching allocator.
    m->index = file->methods->num;
    array_push(file->methods, m);
    m->return_type = returntype;
    // Methods without a body add nothing to method_bodies, so the two arrays can drift apart. If
    // method 0 has no body and method 1 has one, method_bodies[0] belongs to method 1.
    if (with_body) {
        AbcMethodBody *b = zeroed<AbcMethodBody>();
        b->file = file;
        b->method = m;
        array_push(file->method_bodies, b);
        m->body = b;
    }
}

AbcMethod *abc_method_new(AbcFile *file, Multiname *returntype, int with_body)
{
    AbcMethod *m = zeroed<AbcMethod>();
    abc_method_init(m, file, returntype, with_body);
    return m;
}

AbcScript *abc_initscript(AbcFile *file)
{
    AbcScript *s = zeroed<AbcScript>();
    s->method = abc_method_new(file, nullptr, 1);
    s->file = file;
    array_push(file->scripts, s);
    return s;
}

// ---- classes ----

AbcClass *abc_class_new(AbcFile *file, const Multiname *name, const Multiname *superclass)
{
    // With a null file the class is on no array, so abc_file_free will not reach it. Adding a
    // constructor or method needs c->file, because the new method is registered there.
    AbcClass *c = zeroed<AbcClass>();
    c->file = file;
    c->classname = multiname_clone(name);
    c->superclass = multiname_clone(superclass);
    if (file)
        array_push(file->classes, c);
    return c;
}

AbcClass *abc_class_new2(AbcFile *file, const char *classname, const char *superclass)
{
    Multiname *name = multiname_fromstring(classname);
    Multiname *super = multiname_fromstring(superclass);
    // abc_class_new clones both names, so the temporaries are destroyed here.
    AbcClass *c = abc_class_new(file, name, super);
    multiname_destroy(name);
    multiname_destroy(super);
    return c;
}

void abc_class_sealed(AbcClass *c)
{
    c->flags |= CLASS_SEALED;
}

void abc_class_final(AbcClass *c)
{
    c->flags |= CLASS_FINAL;
}

void abc_class_interface(AbcClass *c)
{
    c->flags |= CLASS_INTERFACE;
}

// Replaces an earlier protected namespace, which makes a pointer returned by a previous call
// invalid. The class keeps ownership of the result.
Namespace *abc_class_protectedNS(AbcClass *c, const char *name)
{
    namespace_destroy(c->protectedNS);
    c->protectedNS = namespace_new_protected(name);
    c->flags |= CLASS_PROTECTED_NS;
    return c->protectedNS;
}

void abc_class_add_interface(AbcClass *c, const Multiname *interface_name)
{
    list_append_(&c->interfaces, multiname_clone(interface_name));
}

// Creates the method on the first call and returns the same one afterwards. returntype is consumed
// either way: a later call destroys its argument and the first return type stays.
static AbcMethod *initialiser(AbcClass *c, AbcMethod **slot, Multiname *returntype)
{
    if (*slot) {
        multiname_destroy(returntype);
        return *slot;
    }
    *slot = abc_method_new(c->file, returntype, 1);
    return *slot;
}

AbcMethod *abc_class_getconstructor(AbcClass *c, Multiname *returntype)
{
    return initialiser(c, &c->constructor, returntype);
}

AbcMethod *abc_class_getstaticconstructor(AbcClass *c, Multiname *returntype)
{
    return initialiser(c, &c->static_constructor, returntype);
}

static AbcMethod *class_method(AbcClass *c, List **traits, Multiname *returntype, const Multiname *name)
{
    // An interface's methods get no body, so abc_class_interface has to be called before methods
    // are added.
    AbcMethod *m = abc_method_new(c->file, returntype, !(c->flags & CLASS_INTERFACE));
    m->trait = trait_new_method(traits, multiname_clone(name), m);
    return m;
}

AbcMethod *abc_class_method(AbcClass *c, Multiname *returntype, const Multiname *name)
{
    return class_method(c, &c->traits, returntype, name);
}

AbcMethod *abc_class_staticmethod(AbcClass *c, Multiname *returntype, const Multiname *name)
{
    return class_method(c, &c->static_traits, returntype, name);
}

Trait *abc_class_slot(AbcClass *c, const Multiname *name, const Multiname *type)
{
    // trait_new_member takes the type before the name, the reverse of the parameters here. Both
    // are cloned because traits_free destroys the trait's copies.
    return trait_new_member(&c->traits, multiname_clone(type), multiname_clone(name));
}

Trait *abc_class_staticslot(AbcClass *c, const Multiname *name, const Multiname *type)
{
    return trait_new_member(&c->static_traits, multiname_clone(type), multiname_clone(name));
}

char *abc_class_fullname(const AbcClass *c)
{
    const Multiname *m = c->classname;
    const char *package = m && m->ns && m->ns->name ? m->ns->name : "";
    const char *name = m && m->name ? m->name : "";
    // Package "a.b" and name "C" give "a.b.C"; without a package the result is the bare name, with
    // no leading dot.
    std::string full = *package ? std::string(package) + "." + name : std::string(name);
    return strdup_n(full.data(), static_cast<int>(full.size()));
}

// ---- traits ----

Trait *trait_new(int type, Multiname *name, int slot_id, intptr_t data, Constant *value)
{
    Trait *t = zeroed<Trait>();
    // One argument carries two fields: the low four bits are the kind and the high four the
    // attributes. For example, 0x21 splits into kind 1 and attributes 0x20.
    t->kind = static_cast<uint8_t>(type & 0x0f);
    t->attributes = static_cast<uint8_t>(type & 0xf0);
    t->name = name;
    t->slot_id = slot_id;
    t->data = data;
    t->value = value;
    return t;
}

static Trait *append_trait(List **traits, Trait *t)
{
    list_append_(traits, t);
    return t;
}

Trait *trait_new_method(List **traits, Multiname *name, AbcMethod *m)
{
    // Slot ids count from 1 in list order: a list that already holds two traits gives 3. The
    // instance and static lists of a class are numbered separately.
    Trait *t = trait_new(TRAIT_METHOD, name, list_length_(*traits) + 1, 0, nullptr);
    t->method = m;
    return append_trait(traits, t);
}

Trait *trait_new_member(List **traits, Multiname *type, Multiname *name)
{
    Trait *t = trait_new(TRAIT_SLOT, name, list_length_(*traits) + 1, 0, nullptr);
    t->type_name = type;
    return append_trait(traits, t);
}

Trait *abc_initscript_addClassTrait(AbcScript *script, const Multiname *name, AbcClass *cls)
{
    Trait *t = trait_new(TRAIT_CLASS, multiname_clone(name), list_length_(script->traits) + 1, 0, nullptr);
    t->cls = cls;
    return append_trait(&script->traits, t);
}

Trait *abc_method_body_addClassTrait(AbcMethodBody *body, const char *name, int slot_id, AbcClass *cls)
{
    // The caller chooses the slot id here, unlike in the other trait builders, and nothing checks
    // that it is free in this body.
    Trait *t = trait_new(TRAIT_CLASS, multiname_fromstring(name), slot_id, 0, nullptr);
    t->cls = cls;
    return append_trait(&body->traits, t);
}

// Returns the first trait with this id, so a duplicate later in the list stays hidden; null when
// none matches.
Trait *traits_find_slotid(List *traits, int slot_id)
{
    for (Trait *t : list_items<Trait>(traits)) {
        if (t->slot_id == slot_id)
            return t;
    }
    return nullptr;
}

void traits_free(List *traits)
{
    for (Trait *t : list_items<Trait>(traits)) {
        multiname_destroy(t->name);
        // Just slot and const traits own a type name. A method or class that a trait points to is
        // left alone, since the file's arrays release it.
        if (t->kind == TRAIT_SLOT || t->kind == TRAIT_CONST)
            multiname_destroy(t->type_name);
        constant_free(t->value);
        jal_free(t);
    }
    // This passes the address of the local parameter, so the caller's own list pointer is not
    // updated and must not be used again.
    list_free_(&traits);
}
