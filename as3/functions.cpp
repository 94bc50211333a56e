/*
 * Turns each function of the source into a method in two rounds. Pass 1 makes a MethodState,
 * registers the function and stores the state; pass 2 fetches that state back and builds the
 * method from what pass 1 learned. Between the opening call and endfunction, state->method is the
 * function being compiled, and the new_state of the one is undone by the old_state of the other.
 * In pass 2 method_header has to run before endfunction, because it writes the prologue that goes
 * in front of the body. Inner functions hang on the list of their parent, whose prologue creates
 * them.
 */
#include "as3/functions.h"

#include <cstdio>
#include <cstring>

#include "as3/classes.h"
#include "as3/common.h"
#include "as3/lookup.h"
#include "as3/shape.h"
#include "base/mem.h"

namespace
{

// Inner functions may have no name, and this keeps a null out of messages and out of the method's
// name.
const char *text(const char *s)
{
    return s ? s : "";
}

bool in_class()
{
    return state->cls != nullptr;
}

// The namespace of a declaration's ABC name.
Namespace declared_namespace(const Modifiers *mod)
{
    // Outside a class no class info is passed on, so the namespace follows from the access alone.
    Namespace n = modifiers2access(mod);
    return member_namespace(n.access, n.name, in_class() ? state->cls->info : nullptr);
}

Multiname *declared_qname(const Modifiers *mod, const char *name)
{
    // The namespace's name is freed as soon as the Multiname is made. The Multiname itself is for
    // the caller to destroy, as endfunction does.
    Namespace ns = declared_namespace(mod);
    Multiname *m = multiname_new(&ns, name);
    jal_free(ns.name);
    return m;
}

// The rest parameter counts too: endfunction uses this number to recognise it as the last entry.
int count_params(const ParamList *params)
{
    return params ? list_length_(params->list) : 0;
}

// The constructor is registered under a name no member can have.
const char *registered_name(const char *name, bool constructor)
{
    return constructor ? "__as3_constructor__" : name;
}

// At package level there is no class to compare with, so no function there is a constructor.
bool is_constructor_name(const char *name)
{
    return in_class() && !std::strcmp(name, state->cls->info->name);
}

} // namespace

// Enters a function in pass 1 and reports name clashes. There are three cases: a package-level
// function, an accessor and a plain method. A getter and its setter share one member, told apart
// by the bits in its subtype.
MemberInfo *registerfunction(int getset, const Modifiers *mod, const char *name, const ParamList *params,
                             ClassInfo *return_type)
{
    Namespace access = modifiers2access(mod);
    bool is_static = mod->flags & FLAG_MOD_STATIC;
    MemberInfo *m;
    if (!in_class()) {
        if (registry_find(state->package, name))
            as3_error("package %s already contains '%s'", state->package, name);
        m = methodinfo_register_global(access.access, state->package, name);
        m->type = return_type;
    } else if (getset == GETSET_GET || getset == GETSET_SET) {
        ClassInfo *type = return_type;
        if (getset == GETSET_SET) {
            // Checked first because the next step reads the first list entry, which a setter
            // without parameters would not have. The property's type is the type of that
            // parameter, not the setter's return type.
            if (count_params(params) != 1)
                as3_error("setter function needs to take exactly one argument");
            type = static_cast<Param *>(params->list->entry)->type;
        }
        uint8_t bit = getset == GETSET_GET ? SUBTYPE_GETTER : SUBTYPE_SETTER;
        m = registry_findmember(state->cls->info, access.name, name, 0, is_static);
        if (m) {
            // The order matters: the subtype bits are looked at only once the member is known not
            // to be a method. A getter followed by its setter finds the getter bit alone and adds
            // its own; a second getter finds its bit already set and is refused.
            if (m->kind == INFOTYPE_METHOD)
                as3_error("class already contains a method called '%s'", name);
            if (!(m->subtype & (SUBTYPE_GETTER | SUBTYPE_SETTER)))
                as3_error("class already contains a field called '%s'", name);
            if (m->subtype & bit)
                as3_error("getter/setter for '%s' already defined", name);
            m->subtype |= bit;
        } else {
            m = varinfo_register_onclass(state->cls->info, access.access, access.name, name, is_static);
            m->subtype = bit;
            m->type = type;
        }
    } else {
        // Any member found under the name is a clash here, accessors and fields included.
        if (MemberInfo *old = registry_findmember(state->cls->info, access.name, name, 0, is_static))
            as3_error("class already contains a %s '%s'", infotypename(old), name);
        m = methodinfo_register_onclass(state->cls->info, access.access, access.name, name, is_static);
        m->type = return_type;
    }
    // Accessors are registered as variables on a class, so only real methods get a list of
    // parameter types.
    if (m->kind == INFOTYPE_METHOD && params)
        for (Param *p : list_items<Param>(params->list))
            list_append_(&m->params, p->type);
    // The flags are added, not assigned, so the second accessor of a pair keeps what the first one
    // set.
    m->flags |= mod->flags & (FLAG_MOD_FINAL | FLAG_MOD_STATIC | FLAG_MOD_OVERRIDE);
    return m;
}

// Opens a named function: a method, constructor, accessor or package-level function. A pass other
// than 1 or 2 still gets its new state, since endfunction takes one off in that case too.
void startfunction(const Modifiers *mod, int getset, const char *name, const ParamList *params,
                   ClassInfo *return_type)
{
    // Has to come before new_state, while state->method is still the surrounding one.
    if (state->method && state->method->info)
        as3_error("not able to start another method scope");
    new_state();
    // The function gets variables of its own. endfunction insists on this mark before it clears
    // state->vars.
    state->new_vars = 1;
    bool constructor = is_constructor_name(name);
    if (as3_pass == 1) {
        MethodState *m = methodstate_new();
        m->is_static = (mod->flags & FLAG_MOD_STATIC) != 0;
        if (in_class()) {
            m->is_constructor = constructor;
        } else {
            m->no_class = 1;
            // Makes add_scope_code push the global scope even when the function has neither an
            // activation object nor inner functions.
            m->uses_scope = 1;
        }
        state->method = m;
        m->info = registerfunction(getset, mod, registered_name(name, constructor), params, return_type);
        function_initvars(m, true, params, mod, true);
        if (constructor)
            state->cls->constructor = m;
        // Pass 2 gets this same object back, with the slots, the compatibility mode and the use of
        // "arguments" that pass 1 found.
        store_info(m);
    } else if (as3_pass == 2) {
        MethodState *m = static_cast<MethodState *>(fetch_info_or_null());
        if (!m)
            internal_error("as3/parser_help", 895, "startfunction");
        state->method = m;
        // Registers are handed out again from 0, so that "this" gets register 0 as
        // function_initvars demands. In compatibility mode the counter keeps its value from pass
        // 1.
        if (!m->compatibility_mode)
            m->next_register = 0;
        if (in_class()) {
            Namespace access = modifiers2access(mod);
            // An instance lookup, which finds static members too: a static
            // method may not hide an instance method.
            MemberInfo *old = registry_findmember(state->cls->info, access.name, name, 2, false);
            // A constructor is not an override of anything, whatever the lookup found.
            if (!constructor)
                check_override(old, mod->flags);
            if (m->is_constructor)
                state->cls->has_constructor = 1;
        }
        function_initvars(m, true, params, mod, true);
    }
}

// Opens a function written inside another one. It is no member of a class, so it gets a bare
// MemberInfo instead of going through registerfunction.
void innerfunction(const char *name, const ParamList *params, ClassInfo *return_type)
{
    MethodState *parent = state->method;
    Variable *named = nullptr;
    // Declared before new_state, so that the name belongs to the enclosing function and its other
    // code can use it.
    if (as3_pass == 1 && name)
        named = new_variable2(parent, name, nullptr, false, false);
    new_state();
    state->new_vars = 1;
    if (as3_pass == 1) {
        MethodState *m = methodstate_new();
        m->inner = 1;
        m->is_static = parent->is_static;
        // The method exists, still empty, from pass 1 on. endfunction fills it in place in pass 2,
        // and the parent's method_header refers to it by this pointer.
        m->abc = static_cast<AbcMethod *>(jal_calloc(sizeof(AbcMethod)));
        if (named)
            named->inner = m;
        MemberInfo *info = static_cast<MemberInfo *>(jal_calloc(sizeof(MemberInfo)));
        info->kind = INFOTYPE_METHOD;
        info->access = ACCESS_PACKAGEINTERNAL;
        info->name = name ? qstrdup(name) : nullptr;
        list_append_(&global->inner_infos, info);
        m->info = info;
        // The parent goes through this list twice: in endfunction to find captured variables, in
        // method_header to create the function objects.
        list_append_(&parent->inner_functions, m);
        state->method = m;
        store_info(m);
        function_initvars(m, true, params, nullptr, true);
    } else if (as3_pass == 2) {
        MethodState *m = static_cast<MethodState *>(fetch_info_or_null());
        if (!m)
            internal_error("as3/parser_help", 851, "innerfunction");
        state->method = m;
        m->next_register = 0;
        // Types may still be unresolved names in pass 1, so the return type is recorded here.
        m->info->type = return_type;
        function_initvars(m, true, params, nullptr, true);
    }
}

// Gives the function its first variables. The order is fixed by the calling convention: the
// receiver in register 0, then the parameters, then the "arguments" object.
void function_initvars(MethodState *method, bool has_params, const ParamList *params, const Modifiers *mod,
                       bool declare_this)
{
    if (declare_this) {
        bool is_static = mod && (mod->flags & FLAG_MOD_STATIC);
        const char *name = is_static ? "class" : "this";
        // The receiver of an inner function depends on how it is called, so its "this" gets no
        // type.
        ClassInfo *type = in_class() && !method->inner ? state->cls->info : nullptr;
        Variable *v = new_variable2(method, name, type, false, false);
        // If something else already took register 0, each parameter would be read from the wrong
        // register. The variables are printed before the error is raised.
        if (v->index != 0) {
            for (int i = 0; i < state->vars->hashsize; i++)
                for (DictEntry *e = state->vars->slots[i]; e; e = e->next)
                    std::printf("%s %d\n", static_cast<const char *>(e->key),
                                static_cast<Variable *>(e->data)->index);
            internal_error("as3/parser_help", 445, "function_initvars");
        }
    }
    if (has_params && params) {
        for (Param *p : list_items<Param>(params->list)) {
            // Read before new_variable2 moves the counter, this is the register in which the
            // caller's value arrives. For f(a, b) with b captured, b arrives in register 2 but
            // lives in slot 1; the pair (2, 1) lets method_header copy it over.
            int reg = method->next_register;
            Variable *v = new_variable2(method, p->name, p->type, false, true);
            v->is_parameter = 1;
            if (as3_pass == 2 && v == find_slot(method, p->name)) {
                SlotParameter *sp = static_cast<SlotParameter *>(jal_alloc(sizeof(SlotParameter)));
                sp->reg = reg;
                sp->slot = v->index;
                list_append_(&method->slot_parameters, sp);
            }
        }
        method->parameter_registers = method->next_register;
    }
    // In pass 1 the field is only a mark that "arguments" was used. Here it becomes a real
    // register, the one right after the parameters, where the virtual machine puts the object.
    if (as3_pass == 2 && method->arguments_register)
        method->arguments_register =
            new_variable(method, "arguments", registry_getarrayclass(), false, false);
    if (method->next_register < method->first_free_register)
        method->next_register = method->first_free_register;
    innerfunctions2vars(method);
    if (as3_pass == 2) {
        // This version loads an activation object that exists already; the prologue, made by
        // method_header, creates it.
        method->scope_code = add_scope_code(method->scope_code, method, false);
        if (Dict *slots = method->slots)
            for (int i = 0; i < slots->hashsize; i++)
                for (DictEntry *e = slots->slots[i]; e; e = e->next) {
                    Variable *v = static_cast<Variable *>(e->data);
                    // Variables noted in pass 1 may carry unresolved types. They are replaced here
                    // in both tables, before the code of the body asks for them.
                    v->type = static_cast<ClassInfo *>(registry_resolve(v->type));
                }
        for (int i = 0; i < method->allvars->hashsize; i++)
            for (DictEntry *e = method->allvars->slots[i]; e; e = e->next) {
                Variable *v = static_cast<Variable *>(e->data);
                v->type = static_cast<ClassInfo *>(registry_resolve(v->type));
            }
    }
}

// Appends the code that sets up the scope stack, or returns c unchanged when the function needs no
// scope. With `create` a new activation object is made and kept in its register; without it the
// object is loaded from there.
CodeItem *add_scope_code(CodeItem *c, MethodState *method, bool create)
{
    if (!method->uses_activation && !method->inner_functions && !(method->uses_scope && !method->inner))
        return c;
    // Register 0 of a package-level function is its receiver, not the
    // global object its names are found in.
    if (method->no_class && method->info && !method->inner)
        c = abc_getglobalscope(c);
    else
        c = abc_getlocal_0(c);
    c = abc_pushscope(c);
    if (method->uses_activation) {
        // Register 0 holds the receiver, so 0 can mean that no register was chosen yet. The first
        // call picks one and later calls reuse it.
        if (!method->activation_register)
            method->activation_register = method->next_register++;
        if (create) {
            c = abc_newactivation(c);
            // pushscope takes one copy off the stack, and setlocal needs the other.
            c = abc_dup(c);
            c = abc_pushscope(c);
            c = abc_setlocal(c, method->activation_register);
        } else {
            c = abc_getlocal(c, method->activation_register);
            c = abc_pushscope(c);
        }
    }
    return c;
}

// Builds the prologue: scopes, inner functions, collected header code, the implicit super call and
// last the captured parameters. It uses up the list of inner functions and the header code, so it
// can run only once for a method.
CodeItem *method_header(MethodState *method)
{
    CodeItem *c = add_scope_code(nullptr, method, true);
    // newfunction captures the scope stack as it is at that moment, so the scopes have to be
    // pushed before this loop.
    for (MethodState *inner : list_items<MethodState>(method->inner_functions)) {
        if (!inner->abc)
            internal_error("as3/parser_help", 288, "method_header");
        if (method->uses_activation && inner->inner_var_slot) {
            // The function's own name is captured as well, so it goes into a register and a slot.
            // Scope 0 is the receiver or global object and scope 1 the activation; setlocal takes
            // one copy of the function, setslot the other together with the activation.
            c = abc_getscopeobject(c, 1);
            c = abc_newfunction(c, inner->abc);
            c = abc_dup(c);
            c = abc_setlocal(c, inner->inner_var_register);
            c = abc_setslot(c, inner->inner_var_slot);
        } else {
            c = abc_newfunction(c, inner->abc);
            c = abc_setlocal(c, inner->inner_var_register);
        }
        methodstate_destroy(inner);
    }
    c = code_append(c, method->header_code);
    method->header_code = nullptr;
    // A constructor that does not call super itself gets a call without arguments.
    if (method->is_constructor && !method->has_super) {
        c = abc_getlocal_0(c);
        c = abc_constructsuper(c, 0);
    }
    if (method->slots && method->slot_parameters) {
        if (!method->activation_register)
            internal_error("as3/parser_help", 315, "method_header");
        // Captured parameters arrive in registers but are read from slots. The pair (2, 1) gives:
        // load the activation, load register 2, store into slot 1. The inner functions made above
        // see the values, as they share the activation object.
        for (SlotParameter *sp : list_items<SlotParameter>(method->slot_parameters)) {
            c = abc_getlocal(c, method->activation_register);
            c = abc_getlocal(c, sp->reg);
            c = abc_setslot(c, sp->slot);
        }
    }
    list_free_(&method->inner_functions);
    return c;
}

// Closes the function opened last. Pass 1 settles where the variables live and returns null; pass
// 2 creates the method, attaches the body and returns it.
AbcMethod *endfunction(const Modifiers *mod, int getset, const char *name, const ParamList *params,
                       ClassInfo *return_type, CodeItem *body)
{
    MethodState *m = state->method;
    if (as3_pass == 1) {
        if (Dict *u = m->unresolved_names) {
            for (int i = 0; i < u->hashsize && !m->compatibility_mode; i++)
                for (DictEntry *e = u->slots[i]; e; e = e->next) {
                    const char *var = static_cast<const char *>(e->key);
                    Variable *v = static_cast<Variable *>(dict_lookup(m->allvars, var));
                    // The name was unresolved where it was used, yet the function has such a
                    // variable, as when x is read above "var x". Named inner functions are left
                    // out, since using them before their declaration is normal.
                    if (v && !v->inner) {
                        as3_warning("function %s uses forward or outer block variable references (%s): "
                                    "switching into compatibility mode",
                                    text(name), var);
                        m->compatibility_mode = 1;
                        // Leaves only the inner loop; the outer one stops through its test of
                        // compatibility_mode.
                        break;
                    }
                }
        }
        Dict *captured = dict_new();
        for (MethodState *inner : list_items<MethodState>(m->inner_functions))
            insert_unresolved(inner, captured, m->allvars);
        if (m->uses_activation) {
            m->slots = dict_new();
            int slot = 0;
            for (int i = 0; i < m->allvars->hashsize; i++)
                for (DictEntry *e = m->allvars->slots[i]; e; e = e->next) {
                    Variable *v = static_cast<Variable *>(e->data);
                    const char *var = static_cast<const char *>(e->key);
                    // Index 0 is the receiver, which stays in its register, as do variables no
                    // inner function uses.
                    if (!v->index || !dict_contains(captured, var))
                        continue;
                    // Slots count from 1, so 0 can mean no slot. With "this" 0, a 1 and b 2, and
                    // only b captured, b gets slot 1 and uses_activation ends as 2.
                    v->index = ++slot;
                    v->init = v->kill = 0;
                    if (v->inner)
                        v->inner->pass1_slot = static_cast<int8_t>(v->index);
                    dict_put(m->slots, var, v);
                }
            // One more than the slots in use, so it stays nonzero even when nothing was captured.
            m->uses_activation = slot + 1;
            // Without a table of its own, the function would clear the variables of the
            // surrounding state.
            if (!state->new_vars)
                internal_error("as3/parser_help", 975, "endfunction");
            dict_clear(state->vars);
        }
        dict_destroy(captured);
        old_state();
        return nullptr;
    }
    // While metadata is parsed the pass is 0: only the state has to be taken off.
    if (as3_pass != 2) {
        old_state();
        return nullptr;
    }

    Multiname *rettype = classinfo_to_multiname(return_type);
    AbcMethod *f;
    Trait *trait = nullptr;
    if (m->inner) {
        f = m->abc;
        abc_method_init(f, global->file, rettype, 1);
    } else if (m->is_constructor) {
        f = abc_class_getconstructor(state->cls->abc, rettype);
    } else if (!in_class()) {
        // A package-level function is a function object in a constant of
        // the script, made before the classes: called on an object, its
        // receiver is that object (a method of the script would be bound
        // to the global object).
        f = abc_method_new(global->file, rettype, 1);
        AbcScript *script = file_init_script();
        Namespace ns = access2namespace(modifiers2access(mod).access, state->package);
        Multiname *q = multiname_new(&ns, name);
        Trait *t = trait_new_member(&script->traits, classinfo_to_multiname(registry_find("", "Function")),
                                    multiname_clone(q));
        t->kind = TRAIT_CONST;
        // Loads the global object, makes the function and stores it with initproperty, the
        // instruction that may write a constant.
        CodeItem *c = abc_getlocal_0(global->file_functions);
        c = abc_newfunction(c, f);
        global->file_functions = abc_initproperty2(c, q);
        multiname_destroy(q);
    } else {
        Multiname *q = declared_qname(mod, name);
        f = mod->flags & FLAG_MOD_STATIC ? abc_class_staticmethod(state->cls->abc, rettype, q)
                                         : abc_class_method(state->cls->abc, rettype, q);
        multiname_destroy(q);
        trait = f->trait;
    }
    f->name = qstrdup(text(name));
    // Only class methods have a trait at this point; constructors, inner and package-level
    // functions skip this.
    if (trait) {
        if (mod->flags & FLAG_MOD_OVERRIDE)
            trait->attributes |= TRAIT_ATTR_OVERRIDE;
        if (getset == GETSET_GET)
            trait->kind = TRAIT_GETTER;
        else if (getset == GETSET_SET)
            trait->kind = TRAIT_SETTER;
    }
    if (params && params->varargs)
        f->flags |= METHOD_NEED_REST;
    if (m->arguments_register)
        f->flags |= METHOD_NEED_ARGUMENTS;

    if (params) {
        int i = 0, n = count_params(params);
        bool optional = false;
        for (Param *p : list_items<Param>(params->list)) {
            // The rest parameter is not part of the signature. For f(a, ...r) n is 2: a is added
            // at i = 1 and the loop ends at i = 2.
            if (params->varargs && ++i == n)
                break;
            list_append_(&f->parameters, classinfo_to_multiname(p->type));
            if (p->value) {
                check_constant_against_type(p->type, p->value);
                list_append_(&f->optional_parameters, constant_clone(p->value));
                optional = true;
            } else if (optional) {
                // Default values are matched to the last parameters of the signature, so a gap
                // among them cannot be expressed.
                as3_error("function %s: non-optional parameter not allowed after optional parameters",
                          text(name));
            }
        }
    }
    // Describes the activation object: one trait for each captured variable. The slot id must
    // equal the index that the setslot instructions use.
    if (m->slots && f->body) {
        for (int i = 0; i < m->slots->hashsize; i++)
            for (DictEntry *e = m->slots->slots[i]; e; e = e->next) {
                Variable *v = static_cast<Variable *>(e->data);
                Namespace ns = access2namespace(ACCESS_PACKAGE, "");
                Trait *t = trait_new_member(&f->body->traits, classinfo_to_multiname(v->type),
                                            multiname_new(&ns, static_cast<const char *>(e->key)));
                t->slot_id = v->index;
            }
    }
    check_code_for_break(body);
    if (f->body) {
        f->body->code = body;
        f->body->exceptions = m->exceptions;
        // The list now belongs to the method body, so the MethodState lets go of it.
        m->exceptions = nullptr;
    } else if (body) {
        as3_error("interface methods can't have a method body");
    }
    old_state();
    return f;
}
