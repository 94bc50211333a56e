/*
 * Serialises an in-memory AbcFile into a tag, and does so twice. Each run first completes the
 * model (missing initialisers, indices, code statistics, scope depths), then writes the sections
 * in file order, and every name or constant a section mentions is registered in a shared
 * ConstantPool that hands back the index to write. The steps depend on each other: sections refer
 * to methods and classes by the numbers given beforehand, and method flags and body limits come
 * from the statistics. The first run serves to fill the pool, which is then optimised; the second
 * run writes the final bytes against it.
 */
#include "as3/abc/abcwrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "as3/abc/flow.h"
#include "base/mem.h"
#include "swf/tags.h"

// The cast is unchecked: T must be the type that was stored in the array.
template <class T> static T *element(NamedArray *array, int i)
{
    return static_cast<T *>(array_getvalue(array, i));
}

// Out-of-range values saturate instead of wrapping: -1 is written as 0, not as 4294967295.
static void set_u30(Tag *tag, int64_t v)
{
    swf_SetU30(tag, static_cast<U32>(std::clamp<int64_t>(v, 0, UINT32_MAX)));
}

// ---- completing the model ----

static bool is_object_class(const Multiname *m)
{
    return m && m->name && !strcmp(m->name, "Object");
}

// The initialisers a class was built without: an instance initialiser that
// calls the superclass's (or, for an interface, one without body) and a
// class initialiser that returns.
static void add_implicit_initialisers(AbcFile *file)
{
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = element<AbcClass>(file->classes, i);
        if (!c->constructor) {
            if (c->flags & CLASS_INTERFACE) {
                c->constructor = abc_method_new(file, nullptr, 0);
            } else {
                c->constructor = abc_method_new(file, nullptr, 1);
                CodeItem *code = nullptr;
                // The list grows through code, each call taking the list so far and returning the
                // longer one. A class extending Sprite gets getlocal_0, constructsuper with 0
                // arguments, returnvoid; one extending Object, or without a superclass, gets
                // returnvoid alone.
                if (c->superclass && c->superclass->name && !is_object_class(c->superclass)) {
                    code = abc_getlocal_0(code);
                    code = abc_constructsuper(code, 0);
                }
                c->constructor->body->code = abc_returnvoid(code);
            }
        }
        if (!c->static_constructor) {
            c->static_constructor = abc_method_new(file, nullptr, 1);
            c->static_constructor->body->code = abc_returnvoid(nullptr);
        }
    }
}

// An index is the object's position in its array, which is also the order the sections are written
// in. Adding or reordering entries after this call would make the written references point at the
// wrong object.
static void number_objects(AbcFile *file)
{
    for (int i = 0; i < file->methods->num; i++)
        element<AbcMethod>(file->methods, i)->index = i;
    for (int i = 0; i < file->classes->num; i++)
        element<AbcClass>(file->classes, i)->index = i;
    for (int i = 0; i < file->method_bodies->num; i++)
        element<AbcMethodBody>(file->method_bodies, i)->index = i;
}

// The statistics live from here until write_bodies has used them. write_methods needs their flags,
// so this has to come before the method section.
static void analyse_bodies(AbcFile *file)
{
    for (int i = 0; i < file->method_bodies->num; i++) {
        AbcMethodBody *b = element<AbcMethodBody>(file->method_bodies, i);
        codestats_free(b->stats);
        b->stats = code_get_statistics(b->code, b->exceptions);
        // The code a compiler builds branches only to items of its own
        // list; a body it cannot analyse is a fault of the compiler.
        jal_check(b->stats);
    }
}

// Only ever raises the depth, so a deeper value already set survives and a repeated run changes
// nothing: a body at 2 in a class at 3 becomes 3, one at 4 stays 4. Methods without a body, such
// as an interface's, are passed over.
static void raise_body_depth(AbcMethod *m, int32_t depth)
{
    if (m && m->body)
        m->body->writing_init_scope_depth = std::max(m->body->writing_init_scope_depth, depth);
}

// The members of a class run inside the scope the class was created in.
static void propagate_scope_depths(AbcFile *file)
{
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = element<AbcClass>(file->classes, i);
        raise_body_depth(c->constructor, c->init_scope_depth);
        raise_body_depth(c->static_constructor, c->init_scope_depth);
        for (Trait *t : list_items<Trait>(c->traits)) {
            if (t->kind == TRAIT_METHOD || t->kind == TRAIT_GETTER || t->kind == TRAIT_SETTER ||
                t->kind == TRAIT_FUNCTION)
                raise_body_depth(t->method, c->init_scope_depth);
        }
    }
}

// ---- the sections ----

void traits_write(ConstantPool *pool, Tag *tag, List *traits)
{
    set_u30(tag, list_length_(traits));
    for (Trait *t : list_items<Trait>(traits)) {
        set_u30(tag, pool_register_multiname(pool, t->name));
        // Kind and attributes share one byte, so their bits must not overlap.
        swf_SetU8(tag, static_cast<U8>(t->kind | t->attributes));
        set_u30(tag, t->slot_id);
        switch (t->kind) {
        case TRAIT_SLOT:
        case TRAIT_CONST:
            set_u30(tag, pool_register_multiname(pool, t->type_name));
            break;
        case TRAIT_METHOD:
        case TRAIT_GETTER:
        case TRAIT_SETTER:
        case TRAIT_FUNCTION:
            jal_check(t->method);
            set_u30(tag, t->method->index);
            break;
        case TRAIT_CLASS:
            jal_check(t->cls);
            set_u30(tag, t->cls->index);
            break;
        default:
            set_u30(tag, t->data);
            break;
        }
        if (t->kind == TRAIT_SLOT || t->kind == TRAIT_CONST) {
            int index = constant_get_index(pool, t->value);
            set_u30(tag, index);
            // The kind byte follows only a nonzero index; after index 0 a reader expects none, and
            // writing one would shift everything behind it.
            if (index)
                swf_SetU8(tag, static_cast<U8>(t->value->type));
        }
        // The attribute bit has gone out with the kind byte, so a reader expects a metadata count
        // here. Zero entries keeps the layout valid.
        if (t->attributes & TRAIT_ATTR_METADATA)
            set_u30(tag, 0);
    }
}

// The method count is not written here; writeABC puts it in front.
static void write_methods(Tag *tag, AbcFile *file, ConstantPool *pool)
{
    for (int i = 0; i < file->methods->num; i++) {
        AbcMethod *m = element<AbcMethod>(file->methods, i);
        set_u30(tag, list_length_(m->parameters));
        set_u30(tag, pool_register_multiname(pool, m->return_type));
        for (List *p = m->parameters; p; p = p->next)
            set_u30(tag, pool_register_multiname(pool, static_cast<const Multiname *>(p->entry)));
        set_u30(tag, pool_register_string(pool, m->name));
        // Only these two flags are taken from the method. The optional flag is derived from the
        // list itself, so it cannot disagree with the values written below, and the rest come from
        // the analysed body.
        uint8_t flags = m->flags & (METHOD_NEED_ARGUMENTS | METHOD_NEED_REST);
        if (m->optional_parameters)
            flags |= METHOD_HAS_OPTIONAL;
        if (m->body && m->body->stats)
            flags |= static_cast<uint8_t>(m->body->stats->flags);
        swf_SetU8(tag, flags);
        if (flags & METHOD_HAS_OPTIONAL) {
            set_u30(tag, list_length_(m->optional_parameters));
            for (Constant *c : list_items<Constant>(m->optional_parameters)) {
                int index = constant_get_index(pool, c);
                set_u30(tag, index);
                // Index 0 is the undefined value, whose kind is 0x00: a
                // player reads index 0 of kind 0x0C as null.
                swf_SetU8(tag, static_cast<U8>(index ? c->type : CONSTANT_UNDEFINED));
            }
        }
    }
}

// A two-level table: the outer key is the metadata name, its value an array of key and value
// strings. A null array is written as zero pairs.
static void write_metadata(Tag *tag, AbcFile *file, ConstantPool *pool)
{
    set_u30(tag, file->metadata->num);
    for (int i = 0; i < file->metadata->num; i++) {
        set_u30(tag, pool_register_string(pool, static_cast<const char *>(array_getkey(file->metadata, i))));
        NamedArray *items = element<NamedArray>(file->metadata, i);
        int n = items ? items->num : 0;
        set_u30(tag, n);
        for (int j = 0; j < n; j++) {
            set_u30(tag, pool_register_string(pool, static_cast<const char *>(array_getkey(items, j))));
            set_u30(tag, pool_register_string(pool, static_cast<const char *>(array_getvalue(items, j))));
        }
    }
}

// Two passes over the same array: all instance records come first, then all static records. The
// count is written once, and a reader pairs the two by position, so both loops must keep the same
// order.
static void write_classes(Tag *tag, AbcFile *file, ConstantPool *pool)
{
    set_u30(tag, file->classes->num);
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = element<AbcClass>(file->classes, i);
        set_u30(tag, pool_register_multiname(pool, c->classname));
        set_u30(tag, pool_register_multiname(pool, c->superclass));
        swf_SetU8(tag, c->flags);
        // The namespace is present only when the flag just written says so.
        if (c->flags & CLASS_PROTECTED_NS)
            set_u30(tag, pool_register_namespace(pool, c->protectedNS));
        set_u30(tag, list_length_(c->interfaces));
        for (List *l = c->interfaces; l; l = l->next)
            set_u30(tag, pool_register_multiname(pool, static_cast<const Multiname *>(l->entry)));
        jal_check(c->constructor);
        set_u30(tag, c->constructor->index);
        traits_write(pool, tag, c->traits);
    }
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *c = element<AbcClass>(file->classes, i);
        jal_check(c->static_constructor);
        set_u30(tag, c->static_constructor->index);
        traits_write(pool, tag, c->static_traits);
    }
}

static void write_scripts(Tag *tag, AbcFile *file, ConstantPool *pool)
{
    set_u30(tag, file->scripts->num);
    for (int i = 0; i < file->scripts->num; i++) {
        AbcScript *s = element<AbcScript>(file->scripts, i);
        // This only reports; the script is still written, and its method must not be null.
        if (!s->method->body || !s->method->body->code)
            fprintf(stderr, "Internal Error: initscript has no body\n");
        set_u30(tag, s->method->index);
        traits_write(pool, tag, s->traits);
    }
}

static int parameter_count(const AbcMethod *m)
{
    return list_length_(m->parameters);
}

static void write_bodies(Tag *tag, AbcFile *file, ConstantPool *pool)
{
    set_u30(tag, file->method_bodies->num);
    for (int i = 0; i < file->method_bodies->num; i++) {
        AbcMethodBody *b = element<AbcMethodBody>(file->method_bodies, i);
        const CodeStats *stats = b->stats;
        set_u30(tag, b->method->index);
        set_u30(tag, stats->max_stack);
        // Register 0 is this, then one per parameter, then the arguments
        // or rest array when the method asks for one.
        int64_t registers = parameter_count(b->method) + 1;
        if (b->method->flags & (METHOD_NEED_ARGUMENTS | METHOD_NEED_REST))
            registers++;
        // Two parameters and a rest array need 2 + 1 + 1 = 4 registers even if the code touches
        // fewer; code that uses 6 gets 6.
        set_u30(tag, std::max(stats->local_count, registers));
        set_u30(tag, b->writing_init_scope_depth);
        // The analysed depth counts from the body's own start, so the limit is the sum: an initial
        // depth of 3 and 2 scopes pushed give 5.
        set_u30(tag, b->writing_init_scope_depth + stats->max_scope_depth);
        // The code goes out before the exception table, which needs its length: in 40 bytes of
        // code, a range with a null end is written as ending at 40.
        int length = code_write(tag, b->code, pool, file);
        set_u30(tag, list_length_(b->exceptions));
        for (AbcException *e : list_items<AbcException>(b->exceptions)) {
            // A null item is the end of the code.
            for (const CodeItem *at : {e->from, e->to, e->target})
                set_u30(tag, at ? at->pos : length);
            set_u30(tag, pool_register_multiname(pool, e->exc_type));
            set_u30(tag, pool_register_multiname(pool, e->var_name));
        }
        traits_write(pool, tag, b->traits);
    }
    // Clearing the pointer keeps a later run from touching freed statistics; analyse_bodies
    // computes them anew.
    for (int i = 0; i < file->method_bodies->num; i++) {
        AbcMethodBody *b = element<AbcMethodBody>(file->method_bodies, i);
        codestats_free(b->stats);
        b->stats = nullptr;
    }
}

// Appends to abctag and returns the pool used, which the caller then owns. A null file is written
// as an empty one, and a null pool means a new one.
ConstantPool *writeABC(Tag *abctag, AbcFile *file, ConstantPool *pool)
{
    AbcFile *empty = nullptr;
    if (!file)
        file = empty = abc_file_new();
    if (!pool)
        pool = pool_new();

    // The pool comes before the sections in the output but is complete only once they are all
    // written, so they are collected in a scratch tag and copied in behind it.
    Tag *tag = swf_InsertTag(nullptr, 0);
    // Must precede the method count, because it creates methods.
    add_implicit_initialisers(file);
    set_u30(tag, file->methods->num);
    number_objects(file);
    analyse_bodies(file);
    propagate_scope_depths(file);
    write_methods(tag, file, pool);
    write_metadata(tag, file, pool);
    write_classes(tag, file, pool);
    write_scripts(tag, file, pool);
    write_bodies(tag, file, pool);

    // Only a DoABC tag carries flags and a name; other tags start directly with the ABC data.
    if (abctag->id == TAG_DOABC) {
        swf_SetU32(abctag, file->flags);
        swf_SetString(abctag, file->name);
    }
    swf_SetU16(abctag, 16);
    swf_SetU16(abctag, 46);
    pool_write(pool, abctag);
    swf_SetBlock(abctag, tag->data, static_cast<int>(tag->len));
    swf_DeleteTag(nullptr, tag);
    abc_file_free(empty);
    return pool;
}

void swf_WriteABC(Tag *tag, AbcFile *file)
{
    ConstantPool *pool = writeABC(tag, file, nullptr);
    pool_optimize(pool);
    // Drops the first run's bytes, whose indices belong to the pool before optimising; without
    // this the second output would be appended to them.
    swf_ResetTag(tag, tag->id);
    writeABC(tag, file, pool);
    pool_destroy(pool);
}
