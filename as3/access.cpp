/*
 * Turns identifiers, member accesses and calls into instruction lists, each paired with the static
 * type of the value it leaves, where a null type means unknown. Names are bound as early as
 * possible, to a register, a slot or a qualified name, and otherwise looked up by name at run
 * time. Dotted package names travel as a lone marker instruction that member_access lengthens or
 * replaces by a class. Calls are built by taking a finished read and rewriting its last
 * instruction, so the reads made here and function_call depend on each other's shape. The
 * compiler's current class and method come from the shared state.
 */
#include "as3/access.h"

#include <cstring>
#include <string>

#include "as3/classes.h"
#include "as3/common.h"
#include "as3/lookup.h"
#include "base/mem.h"

namespace
{

TypedCode typed(CodeItem *c, ClassInfo *t)
{
    TypedCode r = {c, t};
    return r;
}

// Gives the method behind a pseudo type, or null for other types. function_call uses it to learn
// the return type of what it calls.
MemberInfo *method_of_pseudo(const ClassInfo *t)
{
    if (!t || t->kind != INFOTYPE_PSEUDO || !t->data)
        return nullptr;
    SlotInfo *s = static_cast<SlotInfo *>(t->data);
    return s->kind == INFOTYPE_METHOD ? static_cast<MemberInfo *>(s) : nullptr;
}

CodeItem *getproperty_late(CodeItem *c, const char *name)
{
    Multiname *m = late_multiname(name);
    c = abc_getproperty2(c, m);
    // The emitter has stored a clone, so the name built here can go.
    multiname_destroy(m);
    return c;
}

CodeItem *with_qname(CodeItem *(*emit)(CodeItem *, const Multiname *), CodeItem *c, const MemberInfo *m)
{
    Multiname *q = member_qname(m);
    c = emit(c, q);
    multiname_destroy(q);
    return c;
}

bool is_package_reference(const CodeItem *c)
{
    // Lists are passed by their last item, so having no predecessor means the marker is the whole
    // list and not the tail of a larger expression.
    return c && !c->prev && c->opcode == OPCODE___pushpackage__;
}

std::string package_text(const CodeItem *c)
{
    const CountedString *s = static_cast<const CountedString *>(c->data[0]);
    return s && s->str ? std::string(s->str, static_cast<size_t>(s->len)) : std::string();
}

bool is_imported_prefix(const char *name)
{
    return state->imported_prefixes && dict_contains(state->imported_prefixes, name);
}

ClassInfo *current_class()
{
    return state->cls ? state->cls->info : nullptr;
}

// A member found from inside a class, as a node; null when it is not
// reachable from the code being compiled.
Node *member_node(MemberInfo *m, bool in_static)
{
    // A constant with a known value is inlined before the static test below, so static code can
    // use it even if it is an instance member: no object is needed to read it.
    if (m->kind == INFOTYPE_VAR && (m->flags & FLAG_CONST) && m->value)
        return mkconstnode(constant_clone(m->value));
    bool member_static = m->flags & FLAG_STATIC;
    if (in_static && !member_static)
        return nullptr;
    // For a method, m->type is what a call returns, so the read itself is given the type of the
    // method as a value.
    ClassInfo *type = m->kind == INFOTYPE_METHOD ? slotinfo_asclass(m) : m->type;
    CodeItem *c;
    // Static members are found on the scope chain: a class object does not
    // hold the static members of its superclasses.
    if (member_static && (!in_static || m->parent != current_class())) {
        // Records that the generated code searches the scope chain, which findpropstrict does.
        state->method->uses_scope = 1;
        c = with_qname(abc_findpropstrict2, nullptr, m);
        c = with_qname(abc_getproperty2, c, m);
    } else {
        // Register 0 holds the object in an instance method and the class object in a static one.
        // A slot of 0 means that none was assigned, and the member is then read by its qualified
        // name.
        c = abc_getlocal_0(nullptr);
        c = m->slot > 0 ? abc_getslot(c, m->slot) : with_qname(abc_getproperty2, c, m);
    }
    return mkcodenode(typed(c, type));
}

} // namespace

ClassInfo *class_of_pseudo(const ClassInfo *t)
{
    if (!t || t->kind != INFOTYPE_PSEUDO || !t->data)
        return nullptr;
    SlotInfo *s = static_cast<SlotInfo *>(t->data);
    return s->kind == INFOTYPE_CLASS ? static_cast<ClassInfo *>(s) : nullptr;
}

Node *var_read(const Variable *v)
{
    return mkcodenode(typed(abc_getlocal(nullptr, v->index), v->type));
}

// The first match wins: local variable, slot variable, member of the current class, class,
// package, and last a run-time search. Reordering these steps changes which declaration shadows
// another.
Node *resolve_identifier(const char *name)
{
    if (Variable *v = find_variable(state, name))
        return var_read(v);
    MethodState *method = state->method;
    if (Variable *v = find_slot(method, name)) {
        // These variables live in slots of the object at scope index 1, not in registers.
        CodeItem *c = abc_getslot(abc_getscopeobject(nullptr, 1), v->index);
        return mkcodenode(typed(c, v->type));
    }
    bool filter = state->in_filter;
    if (!method->inner && !filter && state->cls) {
        bool in_static = method->is_static;
        // member_node gives null for an instance member seen from static code. The search then
        // goes on, so a class of the same name can still be found.
        if (MemberInfo *m = findmember_nsset(state->cls->info, name, 1, in_static))
            if (Node *n = member_node(m, in_static))
                return n;
    }
    if (!filter) {
        if (SlotInfo *record = find_class(name)) {
            registry_use(record);
            // In a static method of this very class, register 0 already holds the class object, so
            // no lookup is needed.
            if (state->cls && record == state->cls->info && method->is_static)
                return mkcodenode(typed(abc_getlocal_0(nullptr), slotinfo_asclass(record)));
            return mkcodenode(push_class(record));
        }
        // With packages a.b known, the name a becomes a marker that only carries text;
        // member_access has to consume it before it can become a value.
        if (is_imported_prefix(name) || registry_ispackage(name))
            return mkcodenode(typed(abc___pushpackage__(nullptr, name), nullptr));
    }
    // Inner functions and filters skip the member search above, so an unresolved name is expected
    // there and gives no warning.
    if (!method->inner && !filter)
        as3_warning("Couldn't resolve '%s', doing late binding", name);
    method->uses_scope = 1;
    Multiname *m = late_multiname(name);
    CodeItem *c = abc_findpropstrict2(nullptr, m);
    c = abc_getproperty2(c, m);
    multiname_destroy(m);
    return mkcodenode(typed(c, nullptr));
}

TypedCode member_access(Node *object, const char *name)
{
    TypedCode o = node_read(object);
    ClassInfo *t = o.t;
    // The null and void types have no members: their members are bound late.
    if (t == registry_getvoidclass() || t == registry_getnullclass())
        t = nullptr;
    if (!t && is_package_reference(o.c)) {
        // Copied first, because the text belongs to the instruction that code_free releases. For
        // flash.display.Sprite, the marker "flash" becomes "flash.display", and the next access
        // finds the class and replaces the marker.
        std::string package = package_text(o.c);
        if (SlotInfo *record = registry_find(package.c_str(), name)) {
            code_free(o.c);
            registry_use(record);
            return push_class(record);
        }
        std::string longer = package + "." + name;
        if (is_imported_prefix(longer.c_str()) || registry_ispackage(longer.c_str())) {
            code_free(o.c);
            return typed(abc___pushpackage__(nullptr, longer.c_str()), nullptr);
        }
        as3_error("couldn't resolve %s", longer.c_str());
    }
    if (!t) {
        as3_softwarning("Resolving %s on unknown type", name);
        // The value is coerced to the any type because nothing is known about it; function_call
        // removes that coercion again when the member is called.
        return typed(abc_coerce_a(getproperty_late(o.c, name)), nullptr);
    }
    bool is_static = false;
    ClassInfo *lookup = t;
    // When the object is itself a class, its static members are searched instead of those of an
    // instance.
    if (ClassInfo *c = class_of_pseudo(t)) {
        lookup = c;
        is_static = true;
    }
    MemberInfo *m = findmember_nsset(lookup, name, 1, is_static);
    // A name that XML does not declare is taken as a child lookup, which yields an XMLList.
    if (!m && t == registry_getxmlclass())
        return typed(abc_coerce_a(getproperty_late(o.c, name)), registry_getxmllistclass());
    CodeItem *c;
    if (m) {
        // Slot numbers belong to one object, so a slot is used only if the member sits on the kind
        // of object at hand; otherwise the read goes by name.
        if (m->slot && ((m->flags & FLAG_STATIC) != 0) == is_static)
            c = abc_getslot(o.c, m->slot);
        else
            c = with_qname(abc_getproperty2, o.c, m);
    } else {
        if (t != registry_getxmllistclass())
            as3_softwarning("Access of undefined property '%s' in %s", name, lookup->name);
        c = getproperty_late(o.c, name);
    }
    ClassInfo *type = slotinfo_gettype(m);
    if (!type)
        c = abc_coerce_a(c);
    return typed(c, type);
}

TypedCode super_member(const char *name)
{
    if (!state->cls)
        as3_error("super keyword not allowed outside a class");
    // Without a recorded superclass the search uses Object. The receiver is still the current
    // object in register 0; only the lookup starts at the superclass.
    ClassInfo *super = state->cls->info->superclass;
    if (!super)
        super = registry_getobjectclass();
    MemberInfo *m = findmember_nsset(super, name, 1, false);
    CodeItem *c = abc_getlocal_0(nullptr);
    if (m) {
        c = with_qname(abc_getsuper2, c, m);
    } else {
        Multiname *late = late_multiname(name);
        c = abc_getsuper2(c, late);
        multiname_destroy(late);
    }
    return typed(c, slotinfo_gettype(m));
}

TypedCode function_call(Node *callee, CodeAndNumber args)
{
    TypedCode f = node_read(callee);
    // Removes the coercion that member_access may have added, so that the property read becomes
    // the last instruction and is recognised below.
    if (f.c && f.c->opcode == OPCODE_coerce_a)
        f.c = code_cutlast(f.c);
    CodeItem *c;
    if (f.c && (f.c->opcode == OPCODE_getproperty || f.c->opcode == OPCODE_getsuper)) {
        bool super = f.c->opcode == OPCODE_getsuper;
        // Cloned before the instruction that owns the name is cut off.
        Multiname *m = multiname_clone(static_cast<const Multiname *>(f.c->data[0]));
        if (!super && (m->type == MULTINAMEL || m->type == MULTINAMELA)) {
            // An element named at run time (a[i]()) is read and then called
            // with its object as the receiver: players do not all find an
            // array's elements through callproperty.
            int t = gettempvar();
            // The stack goes from object, index to object after the setlocal, then object, object,
            // index, then object, function after the read, and function, object after the swap.
            // That is the order call expects below the arguments.
            c = abc_setlocal(code_cutlast(f.c), t);
            c = abc_getlocal(abc_dup(c), t);
            c = abc_swap(abc_getproperty2(abc_kill(c, t), m));
            c = abc_call(code_append(c, args.cc), args.number);
        } else {
            // Cutting off the read leaves its receiver on the stack, and the arguments go on top
            // of it.
            c = code_append(code_cutlast(f.c), args.cc);
            c = super ? abc_callsuper2(c, m, args.number) : abc_callproperty2(c, m, args.number);
        }
        multiname_destroy(m);
    } else {
        // A plain function value has no object of its own, so the global object serves as the
        // receiver.
        c = abc_getglobalscope(f.c);
        c = code_append(c, args.cc);
        c = abc_call(c, args.number);
    }
    if (MemberInfo *m = method_of_pseudo(f.t))
        return typed(c, m->type);
    // Calling a class is a conversion, so the result has that class as its type.
    if (ClassInfo *cls = class_of_pseudo(f.t))
        return typed(c, cls);
    return typed(abc_coerce_a(c), nullptr);
}

TypedCode super_call(CodeAndNumber args)
{
    if (!state->cls)
        as3_error("super() not allowed outside of a class");
    // The tests go from class to method to constructor, since the last one reads through the
    // method pointer.
    if (!state->method || !state->method->info)
        as3_error("super() not allowed outside of a function");
    if (!state->method->is_constructor)
        as3_error("super() not allowed outside of a constructor");
    CodeItem *c = abc_getlocal_0(nullptr);
    c = code_append(c, args.cc);
    c = abc_constructsuper(c, args.number);
    // constructsuper leaves nothing on the stack, but an expression has to leave one value.
    c = abc_pushundefined(c);
    state->method->has_super = 1;
    return typed(c, nullptr);
}

TypedCode arguments_object()
{
    return typed(abc_getlocal(nullptr, state->method->arguments_register), registry_getarrayclass());
}
