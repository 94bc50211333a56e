/*
 * Carries a class declaration through both passes. In pass 1 startclass makes a ClassState with
 * its two initialisers and registers the class record; in pass 2 it fetches the same ClassState
 * and builds the AbcClass from it. endclass then puts the collected initialiser code in front of
 * the constructor bodies. Every startpackage and startclass opens a state that endpackage or
 * endclass must close, and the members in between work on state->cls. check_override judges a new
 * member against one already found.
 */
#include "as3/classes.h"

#include <cstring>

#include "as3/common.h"
#include "as3/functions.h"
#include "as3/initcode.h"
#include "as3/lookup.h"
#include "as3/shape.h"
#include "base/mem.h"

// A heap string set by startclass for the first class that fits. as3_destroy frees it and resets
// it to null, so that the next movie can choose its own.
char *as3_globalclass;

namespace
{

// Makes a null name equal to an empty one, since strcmp must not be given null.
const char *text(const char *s)
{
    return s ? s : "";
}

bool same_class(const ClassInfo *c, const char *package, const char *name)
{
    return c && !std::strcmp(text(c->package), package) && !std::strcmp(text(c->name), name);
}

// Whether an instance trait carries the class's protected namespace.
bool has_protected_trait(const List *traits)
{
    for (Trait *t : list_items<Trait>(traits))
        if (t->name && t->name->ns && t->name->ns->access == ACCESS_PROTECTED)
            return true;
    return false;
}

} // namespace

// Takes the class out of live_classes before its memory goes, so that the table keeps no dangling
// pointer. The class record, the AbcClass and the constructor's MethodState are not freed here.
void classstate_destroy(ClassState *cls)
{
    dict_del(global->live_classes, cls);
    methodstate_destroy(cls->init);
    methodstate_destroy(cls->static_init);
    jal_free(cls);
}

void startpackage(const char *name)
{
    new_state();
    state->package = qstrdup(name);
    state->in_package = 1;
}

void endpackage()
{
    // The name belongs to the package's own state, so it is freed before old_state makes the outer
    // state current again.
    jal_free(state->package);
    state->package = nullptr;
    old_state();
}

// Runs once per pass for the same declaration. The modifier checks come before the split and so
// apply in both passes; only interfaces are left without a superclass.
void startclass(const Modifiers *mod, const char *name, ClassInfo *extends, List *implements)
{
    if (state->cls)
        as3_error("inner classes now allowed");
    new_state();
    int f = mod->flags;
    if (f & ~(FLAG_MOD_FINAL | FLAG_MOD_DYNAMIC | FLAG_MOD_INTERFACE | FLAG_MOD_PUBLIC | FLAG_MOD_INTERNAL))
        as3_error("invalid modifier(s)");
    if ((f & FLAG_MOD_PUBLIC) && (f & FLAG_MOD_INTERNAL))
        as3_error("public and internal not supported at the same time.");
    bool is_interface = f & FLAG_MOD_INTERFACE;
    if (!is_interface && !extends)
        extends = registry_getobjectclass();

    // A class that is not public is internal to its package inside a package block, and private
    // outside of one.
    uint8_t access;
    if (f & FLAG_MOD_PUBLIC) {
        if (!state->in_package)
            as3_error("public classes only allowed inside a package");
        access = ACCESS_PACKAGE;
    } else {
        access = state->in_package ? ACCESS_PACKAGEINTERNAL : ACCESS_PRIVATE;
    }

    if (as3_pass == 1) {
        ClassState *cls = static_cast<ClassState *>(jal_calloc(sizeof(ClassState)));
        put_growing(global->live_classes, cls, cls);
        cls->init = methodstate_new();
        cls->static_init = methodstate_new();
        cls->static_init->is_static = 1;
        state->cls = cls;
        // Pass 2 gets this very ClassState back through fetch_info_or_null, so what pass 1 learns
        // about the class, such as its constructor, is there when the code is made.
        store_info(cls);
        state->method = cls->init;
        // Must come before classinfo_register, or the class would find its own record and be
        // reported as a duplicate.
        if (registry_find(state->package, name))
            as3_error("Package \"%s\" already contains a class called \"%s\"", state->package, name);
        int n = list_length_(implements);
        ClassInfo *info = classinfo_register(access, state->package, name, n);
        cls->info = info;
        // The modifier bits are stored unchanged and later tested as FLAG_FINAL and
        // FLAG_INTERFACE, so the two sets of constants have to agree.
        info->flags |= f & (FLAG_MOD_FINAL | FLAG_MOD_DYNAMIC | FLAG_MOD_INTERFACE);
        info->superclass = extends;
        int i = 0;
        for (ClassInfo *c : list_items<ClassInfo>(implements))
            info->interfaces[i++] = c;
        return;
    }
    if (as3_pass != 2)
        return;

    ClassState *cls = static_cast<ClassState *>(fetch_info_or_null());
    if (!cls || !cls->info)
        internal_error("as3/parser_help", 567, "startclass");
    state->cls = cls;
    state->method = cls->static_init;
    ClassInfo *info = cls->info;
    // The member initialisers run at the start of the constructor: their
    // registers come after its parameters (and its rest array or arguments).
    if (MethodState *ctor = cls->constructor)
        cls->init->first_free_register = ctor->parameter_registers + (ctor->arguments_register ? 1 : 0);
    cls->init->next_register = 0;
    function_initvars(cls->init, false, nullptr, nullptr, true);
    cls->static_init->next_register = 1;
    function_initvars(cls->static_init, false, nullptr, nullptr, false);

    // These two checks wait for pass 2: the flags can be relied on only after the registry has
    // resolved the superclass and the interfaces.
    if (extends && (extends->flags & FLAG_FINAL))
        as3_error("Can't extend final class '%s'", extends->name);
    for (ClassInfo **i = info->interfaces; i && *i; i++)
        if (!((*i)->flags & FLAG_INTERFACE))
            as3_error("'%s' is not an interface", (*i)->name);

    Multiname *classname = classinfo_to_multiname(info);
    Multiname *supername = classinfo_to_multiname(is_interface ? nullptr : extends);
    AbcClass *abc = abc_class_new(nullptr, classname, supername);
    multiname_destroy(classname);
    multiname_destroy(supername);
    abc->file = global->file;
    if (f & FLAG_MOD_FINAL)
        abc_class_final(abc);
    if (!(f & FLAG_MOD_DYNAMIC))
        abc_class_sealed(abc);
    if (is_interface)
        abc_class_interface(abc);
    for (ClassInfo *c : list_items<ClassInfo>(implements)) {
        Multiname *m = classinfo_to_multiname(c);
        abc_class_add_interface(abc, m);
        multiname_destroy(m);
    }
    cls->abc = abc;
    cls->parsed = parsedclass_new(info, abc);
    list_append_(&global->classes, cls->parsed);

    // Only the direct superclass is compared, so a class that extends another subclass of
    // MovieClip is not chosen. Class Main in package game gives "game.Main"; with an empty package
    // name it is just "Main".
    if (!as3_globalclass && access == ACCESS_PACKAGE && same_class(extends, "flash.display", "MovieClip"))
        as3_globalclass = *state->package ? concat3(state->package, ".", name) : qstrdup(name);
}

// Pass 1 has nothing to complete and only closes the state. In pass 2 this must run after all
// members, when the header code of both initialisers is whole.
void endclass()
{
    if (as3_pass != 2) {
        old_state();
        return;
    }
    ClassState *cls = state->cls;
    bool is_interface = cls->info->flags & FLAG_INTERFACE;
    if (!is_interface) {
        // Without a declared constructor the super call with no arguments is made here, behind the
        // member initialisers already in the header code.
        if (!cls->has_constructor) {
            CodeItem *c = abc_getlocal_0(cls->init->header_code);
            cls->init->header_code = abc_constructsuper(c, 0);
            cls->has_constructor = 1;
        }
        AbcMethod *ctor = abc_class_getconstructor(cls->abc, nullptr);
        ctor->body->code = wrap_function(method_header(cls->init), nullptr, ctor->body->code);
    } else if (cls->init->header_code) {
        as3_error("interface can not have class-level code");
    }
    AbcMethod *cinit = abc_class_getstaticconstructor(cls->abc, nullptr);
    cinit->body->code = wrap_function(method_header(cls->static_init), nullptr, cinit->body->code);
    cinit->body->exceptions = cls->static_init->exceptions;
    // The list now belongs to the method body. Clearing the pointer keeps classstate_destroy from
    // reaching it through static_init.
    cls->static_init->exceptions = nullptr;

    // The protected namespace is declared only when some trait, instance or static, really uses
    // it.
    if (has_protected_trait(cls->abc->traits) || has_protected_trait(cls->abc->static_traits)) {
        char *name = class_namespace_name(cls->info);
        abc_class_protectedNS(cls->abc, name);
        jal_free(name);
    }
    old_state();
}

// A null member means that the name is new. The order of the tests matters, because as3_error does
// not return and each later test relies on the earlier ones.
void check_override(MemberInfo *member, int flags)
{
    if (!member)
        return;
    bool is_static = flags & FLAG_MOD_STATIC;
    if (member->parent == state->cls->info) {
        if (((member->flags & FLAG_STATIC) != 0) == is_static)
            as3_error("class '%s' already contains a method/slot '%s'", state->cls->info->name, member->name);
    }
    if (!member->parent)
        as3_error("internal error: overriding method %s, which doesn't have parent", member->name);
    // A private member cannot be seen from a subclass, so its name may be used again without
    // override.
    if (member->access == ACCESS_PRIVATE)
        return;
    if (member->flags & FLAG_FINAL)
        as3_error("can't override final member %s", member->name);
    if (!(member->flags & FLAG_STATIC) && is_static)
        as3_error("can't override non-static member %s with static declaration", member->name);
    // Allowed without further tests: an explicit override, static on either side, or a member that
    // comes from an interface.
    if ((flags & (FLAG_MOD_OVERRIDE | FLAG_MOD_STATIC)) || (member->flags & FLAG_STATIC) ||
        (member->parent->flags & FLAG_INTERFACE))
        return;
    if (member->kind == INFOTYPE_METHOD)
        as3_error("can't override without explicit 'override' declaration");
    as3_error("can't override '%s'", member->name);
}
