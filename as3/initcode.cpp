/*
 * Settles the order in which the classes of a compilation are created and adds the creating code
 * to the script's initialiser. For each class two tables are filled, one with what it inherits
 * from and one with what its static code uses, and compare ranks pairs of classes by them. The
 * uses have to be recorded through parsedclass_add_dependency before the sort. A superclass has to
 * exist when newclass runs, which is why the order matters.
 */
#include "as3/initcode.h"

#include <vector>

#include "as3/common.h"
#include "base/mem.h"

namespace
{

// Keys are compared by address, so two classes of the same name stay apart.
Dict *pointer_table()
{
    Dict *d = dict_new2(&ptr_type);
    return d;
}

void add_parent(ParsedClass *p, ClassInfo *c, Dict *all, bool is_static);

// Walks into P's static table what the static initialiser of q names.
void walk_static_uses(ParsedClass *p, ParsedClass *q, Dict *all)
{
    std::vector<ClassInfo *> uses;
    for (int i = 0; i < q->static_uses->hashsize; i++)
        for (DictEntry *e = q->static_uses->slots[i]; e; e = e->next)
            uses.push_back(static_cast<ClassInfo *>(e->key));
    for (ClassInfo *u : uses)
        add_parent(p, u, all, true);
}

// Enters into P's table (deep, or static) the classes of the compilation
// that c needs before it, walking superclasses, interfaces and, for the
// static table, what their static initialisers name. A walk that meets P
// itself found a cycle.
void add_parent(ParsedClass *p, ClassInfo *c, Dict *all, bool is_static)
{
    Dict *table = is_static ? p->static_dependencies : p->deep_dependencies;
    // With A extending B and B extending A, the walk for A enters B, then A, and finds A in the
    // table on the next step. Through inheritance this is an error; through static code only a
    // warning, and the walk stops there.
    if (dict_contains(table, p)) {
        if (!is_static)
            as3_error("circular reference: class %s references self", p->cls->name);
        as3_warning("circular reference: class %s references self (through static code)", p->cls->name);
        return;
    }
    if (!c) {
        // The walk starts at P without entering it, as P in its own table means a cycle.
        c = p->cls;
    } else if (ParsedClass *q = static_cast<ParsedClass *>(dict_lookup(all, c))) {
        // Each class is walked once: what it needs is in the table already.
        if (dict_contains(table, q))
            return;
        dict_put(table, q, c);
    }
    if (is_static) {
        // Classes from outside the compilation are not in `all`; they have no recorded uses and
        // are never entered in a table.
        if (ParsedClass *q = static_cast<ParsedClass *>(dict_lookup(all, c)))
            walk_static_uses(p, q, all);
    }
    if (c->superclass && c->superclass->kind == INFOTYPE_CLASS)
        add_parent(p, c->superclass, all, is_static);
    for (ClassInfo **i = c->interfaces; i && *i; i++)
        if ((*i)->kind == INFOTYPE_CLASS)
            add_parent(p, *i, all, is_static);
}

bool is_interface(const ParsedClass *p)
{
    return p->cls->flags & FLAG_INTERFACE;
}

// Negative when a goes first, positive when b does, 0 when neither needs the other. Inheritance is
// tested before static uses, so static code cannot put a class ahead of its superclass.
int compare(ParsedClass *a, ParsedClass *b)
{
    if (is_interface(a) != is_interface(b))
        return is_interface(a) ? -1 : 1;
    if (dict_contains(b->deep_dependencies, a))
        return -1;
    if (dict_contains(a->deep_dependencies, b))
        return 1;
    if (dict_contains(b->static_dependencies, a))
        return -1;
    if (dict_contains(a->static_dependencies, b))
        return 1;
    return 0;
}

} // namespace

ParsedClass *parsedclass_new(ClassInfo *cls, AbcClass *abc)
{
    ParsedClass *p = static_cast<ParsedClass *>(jal_calloc(sizeof(ParsedClass)));
    p->cls = cls;
    p->abc = abc;
    p->deep_dependencies = pointer_table();
    p->static_dependencies = pointer_table();
    p->static_uses = pointer_table();
    return p;
}

// The class info and the AbcClass are only referred to, not owned, and are left alone.
void parsedclass_free(ParsedClass *p)
{
    dict_destroy(p->deep_dependencies);
    dict_destroy(p->static_dependencies);
    dict_destroy(p->static_uses);
    jal_free(p);
}

void parsedclass_add_dependency(ParsedClass *p, ClassInfo *cls)
{
    if (!dict_contains(p->static_uses, cls))
        dict_put(p->static_uses, cls, cls);
}

// Returns an array ended by a null entry, which the caller frees; the entries remain those of the
// list.
ParsedClass **initcode_sort_classlist(List *classes)
{
    Dict *all = pointer_table();
    for (ParsedClass *p : list_items<ParsedClass>(classes))
        dict_put(all, p->cls, p);
    for (ParsedClass *p : list_items<ParsedClass>(classes)) {
        add_parent(p, nullptr, all, false);
        walk_static_uses(p, p, all);
    }
    dict_destroy(all);

    std::vector<ParsedClass *> order;
    for (ParsedClass *p : list_items<ParsedClass>(classes))
        order.push_back(p);
    // Being unrelated is not transitive: A may have to precede B while C is unrelated to both.
    // std::sort requires an ordering where that cannot happen, so the pairs are compared directly.
    for (size_t i = 0; i + 1 < order.size(); i++)
        for (size_t k = i + 1; k < order.size(); k++)
            if (compare(order[i], order[k]) > 0)
                std::swap(order[i], order[k]);

    ParsedClass **result =
        static_cast<ParsedClass **>(jal_calloc(static_cast<int>((order.size() + 1) * sizeof(ParsedClass *))));
    for (size_t i = 0; i < order.size(); i++)
        result[i] = order[i];
    return result;
}

// Puts the class creation behind the code the script already has. The global scope pushed at the
// start is popped at the very end, so both parts run inside it.
void initcode_add_classlist(AbcScript *script, List *classes)
{
    ParsedClass **order = initcode_sort_classlist(classes);
    AbcFile *file = script->file;
    AbcMethodBody *body = script->method->body;
    CodeItem *c = abc_getlocal_0(nullptr);
    c = abc_pushscope(c);
    c = code_append(c, body->code);
    for (ParsedClass **p = order; *p; p++) {
        AbcClass *abc = (*p)->abc;
        array_append(file->classes, "", abc);
        Trait *trait = abc_initscript_addClassTrait(script, abc->classname, abc);
        // The global object waits on the stack until setslot stores the finished class in it.
        c = abc_getglobalscope(c);
        ClassInfo *super = (*p)->cls->superclass;
        std::vector<ClassInfo *> ancestors;
        for (ClassInfo *a = super ? super->superclass : nullptr; a && a->kind == INFOTYPE_CLASS;
             a = a->superclass)
            ancestors.push_back(a);
        // newclass captures the scope stack, so the ancestors go on it from the root down. For D
        // extending C, C extending B and B extending A, the list is B, A and the pushes are A, B,
        // then C.
        for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a) {
            Multiname *m = classinfo_to_multiname(*a);
            c = abc_pushscope(abc_getlex2(c, m));
            multiname_destroy(m);
        }
        if (super && super->kind == INFOTYPE_CLASS) {
            Multiname *m = classinfo_to_multiname(super);
            // One copy goes on the scope stack, the other stays as the base class that newclass
            // takes.
            c = abc_pushscope(abc_dup(abc_getlex2(c, m)));
            multiname_destroy(m);
        } else {
            // Without a superclass null is the base, and the global object fills the scope place,
            // so the number of pops stays the same.
            c = abc_pushscope(abc_getlocal_0(abc_pushnull(c)));
        }
        c = abc_newclass(c, abc);
        // One pop for each ancestor and one for the superclass or its replacement: two ancestors
        // make three pops.
        for (size_t i = 0; i <= ancestors.size(); i++)
            c = abc_popscope(c);
        c = abc_setslot(c, trait->slot_id);
    }
    jal_free(order);
    body->code = abc_popscope(c);
}
