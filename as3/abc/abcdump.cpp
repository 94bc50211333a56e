/*
 * Prints ABC structures as indented text. swf_DumpABC walks the metadata, then the classes, then
 * the scripts, and last the methods that were not reached on the way. dump_method and traits_dump
 * call each other, since a method's body has traits and a trait can name a method. A dictionary of
 * method pointers, made for one dump and passed down, records what has been printed, and a
 * file-wide depth counter stops the two from recursing without end. pool_dump works apart from
 * these, on a constant pool alone.
 */
#include "as3/abc/abcdump.h"

#include <cstdlib>
#include <string>

#include "as3/abc/assets.h"
#include "as3/abc/listing.h"
#include "base/mem.h"

void (*abc_dump_asset)(FILE *fo, Asset *asset, const char *prefix) = swf_DumpAsset;

namespace
{

// A heap text of the names module as a std::string ("NULL" for none).
std::string text_of(char *text)
{
    // The copy is made before the free, so text must be a heap pointer that nobody else will free
    // or use afterwards.
    std::string s = text ? text : "NULL";
    std::free(text);
    return s;
}

std::string name_text(const Multiname *m)
{
    return text_of(multiname_tostring(m));
}

template <class T> T *element(NamedArray *array, int i)
{
    return static_cast<T *>(array_getvalue(array, i));
}

// A null dictionary or a null method is ignored, so callers need not test for a missing
// initialiser. The method serves as key and value alike; the lookup first keeps it to one entry
// however often it is printed.
void mark_shown(Dict *shown, AbcMethod *m)
{
    if (shown && m && !dict_contains(shown, m))
        dict_put(shown, m, m);
}

struct MethodFlag {
    int bit;
    const char *word;
};

// The order here is the order in which dump_method prints the words. A bit without a row is not
// lost but comes out in hexadecimal: flags 0x09 print as need_arguments has_optional, flags 0x30
// as 30.
const MethodFlag method_flags[] = {
    {METHOD_NEED_ARGUMENTS, "need_arguments"},
    {METHOD_NEED_ACTIVATION, "need_activation"},
    {METHOD_NEED_REST, "need_rest"},
    {METHOD_HAS_OPTIONAL, "has_optional"},
    {METHOD_SET_DXNS, "set_dxns"},
    {METHOD_HAS_PARAM_NAMES, "has_param_names"},
};

const char *trait_attribute_text(const Trait *t)
{
    bool final = t->attributes & TRAIT_ATTR_FINAL;
    bool override = t->attributes & TRAIT_ATTR_OVERRIDE;
    if (final && override)
        return "final override ";
    if (override)
        return "override ";
    return final ? "final " : "";
}

// Null tells traits_dump that the kind keeps no method in the trait's union. For the kinds with a
// word, t->method is the member to read.
const char *method_trait_word(int kind)
{
    switch (kind) {
    case TRAIT_METHOD:
        return "method";
    case TRAIT_GETTER:
        return "getter";
    case TRAIT_SETTER:
        return "setter";
    case TRAIT_FUNCTION:
        return "function";
    default:
        return nullptr;
    }
}

void dump_class(FILE *fo, const char *prefix, AbcClass *c, AbcFile *file, Dict *shown)
{
    const std::string inner = std::string(prefix) + "    ";
    fprintf(fo, "%s", prefix);
    if (c->flags & CLASS_SEALED)
        fprintf(fo, "sealed ");
    if (c->flags & CLASS_FINAL)
        fprintf(fo, "final ");
    if (c->flags & CLASS_INTERFACE)
        fprintf(fo, "interface ");
    if (c->flags & CLASS_PROTECTED_NS)
        fprintf(fo, "protectedNS(%s) ", text_of(namespace_tostring(c->protectedNS)).c_str());
    const std::string classname = name_text(c->classname);
    fprintf(fo, "class %s", classname.c_str());
    if (c->superclass)
        fprintf(fo, " extends %s", name_text(c->superclass).c_str());
    if (c->interfaces) {
        fprintf(fo, " implements");
        for (Multiname *i : list_items<Multiname>(c->interfaces))
            fprintf(fo, " %s", name_text(i).c_str());
    }
    if (c->flags & 0xf0)
        fprintf(fo, "extra flags=%02x\n", c->flags & 0xf0);
    fprintf(fo, "%s{\n", prefix);
    // Both initialisers are entered before either is printed. If a trait in the body of the first
    // names the second, the second then gets a brief line there and its full listing below.
    mark_shown(shown, c->static_constructor);
    mark_shown(shown, c->constructor);
    if (c->static_constructor)
        dump_method(fo, inner.c_str(), "", "staticconstructor", "", c->static_constructor, file, shown);
    traits_dump(fo, inner.c_str(), c->static_traits, file, shown);
    if (c->constructor)
        dump_method(fo, inner.c_str(), "", "constructor", classname.c_str(), c->constructor, file, shown);
    traits_dump(fo, inner.c_str(), c->traits, file, shown);
    if (c->asset && abc_dump_asset)
        abc_dump_asset(fo, c->asset, inner.c_str());
    fprintf(fo, "%s}\n", prefix);
}

} // namespace

AbcFile *swf_DumpABC(FILE *fo, AbcFile *file, const char *prefix)
{
    if (file->name) {
        fprintf(fo, "%s#\n", prefix);
        fprintf(fo, "%s#name: %s\n", prefix, file->name);
        fprintf(fo, "%s#\n", prefix);
    }
    for (int i = 0; i < file->metadata->num; i++) {
        const char *entry = static_cast<const char *>(array_getkey(file->metadata, i));
        fprintf(fo, "%s#Metadata \"%s\":\n", prefix, entry ? entry : "");
        NamedArray *items = element<NamedArray>(file->metadata, i);
        for (int k = 0; items && k < items->num; k++) {
            const char *key = static_cast<const char *>(array_getkey(items, k));
            const char *value = element<const char>(items, k);
            fprintf(fo, "%s#  %s=%s\n", prefix, key ? key : "", value ? value : "");
        }
        fprintf(fo, "%s#\n", prefix);
    }

    Dict *shown = dict_new2(&ptr_type);
    for (int i = 0; i < file->classes->num; i++)
        dump_class(fo, prefix, element<AbcClass>(file->classes, i), file, shown);
    fprintf(fo, "%s\n", prefix);
    for (int i = 0; i < file->scripts->num; i++) {
        AbcScript *s = element<AbcScript>(file->scripts, i);
        if (s->method)
            dump_method(fo, prefix, "", "initmethod", "init", s->method, file, shown);
        traits_dump(fo, prefix, s->traits, file, shown);
    }
    bool heading = false;
    // The leftovers: dump_method enters what it prints into shown, so a method reached through the
    // body traits of an earlier leftover is skipped when its own index comes up.
    for (int i = 0; i < file->methods->num; i++) {
        AbcMethod *m = element<AbcMethod>(file->methods, i);
        if (dict_contains(shown, m))
            continue;
        if (!heading) {
            fprintf(fo, "\n");
            fprintf(fo, "%s//internal (non-class non-script) methods:\n", prefix);
            heading = true;
        }
        char name[16];
        snprintf(name, sizeof name, "%08x ", static_cast<unsigned>(i));
        dump_method(fo, prefix, "", "internalmethod", name, m, file, shown);
    }
    dict_destroy(shown);
    return file;
}

namespace
{

// How deep the dump is inside the traits of method bodies. A body's traits
// may name methods whose bodies name methods again, in a ring even: inside
// them, a method shown already, or one too deep, gets its first line only.
int body_trait_depth = 0;
// The dictionary cannot stop a ring when a caller passes none, and then this limit does: at depth
// 16 a body's traits no longer open further bodies.
const int kMaxBodyTraitDepth = 16;

// The first line of a method: attribute text, kind word, return type, the
// name it is shown under, its own name and its parameters.
void method_line(FILE *fo, const char *prefix, const char *attr, const char *type, const char *name,
                 const AbcMethod *m)
{
    fprintf(fo, "%s", prefix);
    fprintf(fo, "%s %s ", attr, type);
    fprintf(fo, "%s %s=%s", m->return_type ? name_text(m->return_type).c_str() : "*", name,
            m->name ? m->name : "NULL");
    int params = list_length_(m->parameters);
    int optional = list_length_(m->optional_parameters);
    // The defaults belong to the last parameters.
    List *value = m->optional_parameters;
    // Surplus defaults are passed over from the front: with 2 parameters and 3 defaults one step
    // is taken, and the second and third default go to the two parameters.
    for (int k = params; k < optional; k++)
        value = value->next;
    fprintf(fo, "(");
    int i = 0;
    for (Multiname *p : list_items<Multiname>(m->parameters)) {
        fprintf(fo, "%s%s", i ? ", " : "", name_text(p).c_str());
        // With 3 parameters and 1 default, the condition first holds at i = 2, so the default
        // lands on the last parameter. With more defaults than parameters the difference is
        // negative and the condition holds from the start.
        if (value && i >= params - optional) {
            fprintf(fo, " = %s", text_of(constant_tostring(static_cast<Constant *>(value->entry))).c_str());
            value = value->next;
        }
        i++;
    }
    fprintf(fo, ")");
    fprintf(fo, "(%d params, %d optional)\n", params, optional);
}

} // namespace

void dump_method(FILE *fo, const char *prefix, const char *attr, const char *type, const char *name,
                 AbcMethod *m, AbcFile *file, Dict *shown)
{
    // Entered before the body's traits are walked, so that a trait leading back to this method
    // finds it there and prints one line.
    mark_shown(shown, m);
    method_line(fo, prefix, attr, type, name, m);
    AbcMethodBody *b = m->body;
    if (!b)
        return;
    fprintf(fo, "%s[stack:%d locals:%d scope:%d-%d flags:", prefix, b->max_stack, b->local_count,
            b->init_scope_depth, b->max_scope_depth);
    int other = m->flags;
    for (const MethodFlag &f : method_flags) {
        if (m->flags & f.bit)
            fprintf(fo, " %s", f.word);
        other &= ~f.bit;
    }
    if (other)
        fprintf(fo, " %02x", other);
    fprintf(fo, "]");
    if (m->trait)
        fprintf(fo, " slot:%d", m->trait->slot_id);
    fprintf(fo, "\n");
    // Raised for the traits of this body and lowered again straight after, so class and script
    // traits are walked at depth 0.
    body_trait_depth++;
    traits_dump(fo, prefix, b->traits, file, shown);
    body_trait_depth--;
    fprintf(fo, "%s{\n", prefix);
    const std::string inner = std::string(prefix) + "    ";
    code_dump2(b->code, b->exceptions, file, inner.c_str(), fo);
    fprintf(fo, "%s}\n\n", prefix);
}

void traits_dump(FILE *fo, const char *prefix, List *traits, AbcFile *file, Dict *shown)
{
    for (Trait *t : list_items<Trait>(traits)) {
        const std::string name = name_text(t->name);
        const char *attr = trait_attribute_text(t);
        if (t->attributes & TRAIT_ATTR_METADATA)
            fprintf(fo, "<metadata>");
        if (const char *word = method_trait_word(t->kind)) {
            // At depth 0, in the traits of a class or script, a method is printed in full even
            // when shown holds it. Inside a body it is cut to one line if it was shown or the
            // depth has reached 16.
            bool brief = body_trait_depth && (body_trait_depth >= kMaxBodyTraitDepth ||
                                              (shown && dict_contains(shown, t->method)));
            if (t->method && brief)
                method_line(fo, prefix, attr, word, name.c_str(), t->method);
            else if (t->method)
                dump_method(fo, prefix, attr, word, name.c_str(), t->method, file, shown);
        } else if (t->kind == TRAIT_CLASS) {
            // A class trait prints the name of its class and does not go into it; swf_DumpABC
            // lists the classes themselves. A trait with no class prints zeros in its place.
            if (t->cls)
                fprintf(fo, "%sslot %d: class %s=%s\n", prefix, t->slot_id, name.c_str(),
                        name_text(t->cls->classname).c_str());
            else
                fprintf(fo, "%sslot %d: class %s=00000000\n", prefix, t->slot_id, name.c_str());
        } else if (t->kind == TRAIT_SLOT || t->kind == TRAIT_CONST) {
            const std::string value = t->value ? text_of(constant_tostring(t->value)) : "";
            fprintf(fo, "%sslot %d: %s %s:%s %s %s\n", prefix, t->slot_id,
                    t->kind == TRAIT_CONST ? "const" : "var", name.c_str(), name_text(t->type_name).c_str(),
                    t->value ? "=" : "", value.c_str());
        } else {
            fprintf(fo, "%s    can't dump trait type %d\n", prefix, t->kind);
        }
    }
}

namespace
{

// The data pointer of a pool entry holds a number, not an address, so it is cast and never
// followed. An entry appended with null data, as read_pool does, starts at 0.
intptr_t uses(const NamedArray *a, int i)
{
    return reinterpret_cast<intptr_t>(a->d[i].data);
}

template <class T> const T *key_at(NamedArray *a, int i)
{
    return static_cast<const T *>(array_getkey(a, i));
}

// A table's header, then, with list set, each entry from index 1 as the
// use count, the index and what print gives.
template <class Print> void dump_table(FILE *fo, NamedArray *a, const char *what, bool list, Print print)
{
    // The size printed counts entry 0, which the list leaves out: a table of size 3 lists the
    // entries 1 and 2.
    fprintf(fo, "%d %s\n", a->num, what);
    for (int i = 1; list && i < a->num; i++) {
        fprintf(fo, "%5d %d) ", static_cast<int>(uses(a, i)), i);
        print(i);
        fprintf(fo, "\n");
    }
}

} // namespace

void pool_dump(ConstantPool *pool, FILE *fo, int flags)
{
    bool entries = flags & 0x01;
    dump_table(fo, pool->x_ints, "integers", entries,
               [&](int i) { fprintf(fo, "%d", *key_at<int32_t>(pool->x_ints, i)); });
    dump_table(fo, pool->x_uints, "unsigned integers", entries,
               [&](int i) { fprintf(fo, "%d", static_cast<int>(*key_at<uint32_t>(pool->x_uints, i))); });
    dump_table(fo, pool->x_floats, "floats", flags & 0x02,
               [&](int i) { fprintf(fo, "%f", *key_at<double>(pool->x_floats, i)); });
    dump_table(fo, pool->x_strings, "strings", entries, [&](int i) {
        const CountedString *s = key_at<CountedString>(pool->x_strings, i);
        // Written by length because a string may contain NUL bytes, at which %s would stop.
        fwrite(s->str, 1, static_cast<size_t>(s->len), fo);
    });
    dump_table(fo, pool->x_namespaces, "namespaces", entries, [&](int i) {
        fprintf(fo, "%s", text_of(namespace_tostring(key_at<Namespace>(pool->x_namespaces, i))).c_str());
    });
    dump_table(fo, pool->x_namespace_sets, "namespace sets", entries, [&](int i) {
        fprintf(fo, "%s",
                text_of(namespace_set_tostring(key_at<NamespaceSet>(pool->x_namespace_sets, i))).c_str());
    });
    dump_table(fo, pool->x_multinames, "multinames", entries, [&](int i) {
        fprintf(fo, "%s", text_of(multiname_tostring(key_at<Multiname>(pool->x_multinames, i))).c_str());
    });
}
