/*
 * Carries out the parser's actions for statements, names and function ends. Each action looks at
 * as3_pass: pass 1 notes names and reports refused forms, pass 2 yields code, and pass 0 switches
 * off the actions tied to either. The function-ending actions call method_header while the
 * function's state is still current, wrap the body with that prologue and then let endfunction
 * close the state. They also free the name and the parameters they were given.
 */
#include "as3/grammar.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "as3/access.h"
#include "as3/classes.h"
#include "as3/common.h"
#include "as3/compiler.h"
#include "as3/functions.h"
#include "as3/shape.h"
#include "base/mem.h"

// Frees the names, default values and entries. The types are not owned by the parameters, and the
// ParamList itself stays with the caller.
void params_free(ParamList *params)
{
    for (Param *p : list_items<Param>(params->list)) {
        jal_free(p->name);
        constant_free(p->value);
        jal_free(p);
    }
    list_free_(&params->list);
}

void qualified_name_error()
{
    if (as3_pass == 1)
        as3_error("qualified names (ns::name) are not supported");
}

void dictionary_key_error()
{
    if (as3_pass == 1)
        as3_error("dictionary keys must be strings");
}

Modifiers modifier(int flag)
{
    Modifiers m = {flag, nullptr};
    return m;
}

Constant *constant_nan()
{
    return constant_new_float(std::nan(""));
}

// ---- program structure ----

int start_metadata()
{
    int saved = as3_pass;
    // Pass 0 matches neither pass, so what the metadata contains declares nothing and makes no
    // code. The caller must hand the returned value to end_metadata.
    as3_pass = 0;
    return saved;
}

void end_metadata(int saved_pass)
{
    as3_pass = saved_pass;
    if (saved_pass == 1)
        as3_warning("embed command ignored");
}

void package_code(CodeItem *c)
{
    if (!P2 || !c)
        return;
    global->file_code = code_append(global->file_code, c);
}

void class_code(CodeItem *c)
{
    if (!P2 || !c)
        return;
    // The code becomes header code of the static initialiser, which method_header puts into its
    // prologue.
    MethodState *m = state->cls->static_init;
    m->header_code = code_append(m->header_code, c);
}

// ---- statements ----

CodeItem *end_block(CodeItem *c)
{
    // Has to come before old_state, which ends the scope whose variables are handed over here.
    if (P2)
        c = var_block(c, state->vars);
    old_state();
    return P2 ? c : nullptr;
}

// With an else part the layout is: iffalse to A, then-code, jump to B, A, else-code, B. The nops
// are the landing points, so a branch has a target even when nothing follows the statement.
CodeItem *if_statement(TypedCode condition, CodeItem *then_code, CodeItem *else_code)
{
    CodeItem *branch = abc_iffalse(condition.c, nullptr);
    CodeItem *c = code_append(branch, then_code);
    CodeItem *jump = nullptr;
    if (else_code)
        c = jump = abc_jump(c, nullptr);
    c = branch->branch = abc_nop(c);
    if (else_code) {
        c = code_append(c, else_code);
        c = jump->branch = abc_nop(c);
    }
    return c;
}

// ---- names ----

Node *variable_read(const char *name)
{
    if (as3_pass == 1) {
        // A name unknown so far may be a variable declared further down or a class not loaded yet,
        // so it is noted as unresolved and also scheduled as a class, without an error if there is
        // none.
        if (!find_variable(state, name)) {
            unknown_variable(name);
            as3_schedule_class_noerror(state->package, name);
        }
        return nullptr;
    }
    return P2 ? resolve_identifier(name) : nullptr;
}

Node *arguments_read()
{
    // Only a mark; function_initvars turns it into a real register in pass 2.
    if (as3_pass == 1)
        state->method->arguments_register = 1;
    return P2 ? mkcodenode(arguments_object()) : nullptr;
}

// ---- functions ----

Param *new_param(char *name, ClassInfo *type, Constant *value)
{
    Param *p = static_cast<Param *>(jal_calloc(sizeof(Param)));
    p->name = name;
    p->type = type;
    p->value = value;
    return p;
}

Constant *default_value(Node *value)
{
    // Outside pass 2 constants cannot be relied on yet, so the parameter gets no default and the
    // node is dropped.
    if (!P2) {
        node_free(value);
        return nullptr;
    }
    Constant c = node_eval(value);
    if (c.type == CONSTANT_UNKNOWN)
        as3_error("can't evaluate default parameter value (needs to be a compile-time constant)");
    return constant_take(c);
}

void function_declaration(const Modifiers *mod, int getset, char *name, ParamList *params, ClassInfo *type,
                          CodeItem *body)
{
    if (as3_pass == 1) {
        endfunction(mod, getset, name, params, nullptr, nullptr);
    } else if (P2) {
        MethodState *m = state->method;
        if (!m->info)
            as3_error("internal error");
        CodeItem *b = wrap_function(method_header(m), nullptr, body);
        endfunction(mod, getset, name, params, type, b);
    }
    params_free(params);
    jal_free(name);
}

// Ends an inner function and returns the expression that stands for it: a read of the register
// holding the function object.
TypedCode inner_function_end(char *name, ParamList *params, ClassInfo *type, CodeItem *body)
{
    Modifiers none = {};
    TypedCode r = {};
    if (as3_pass == 1) {
        endfunction(&none, 0, name, params, nullptr, nullptr);
    } else if (P2) {
        MethodState *m = state->method;
        if (!m->info || !m->info->kind)
            as3_error("internal error");
        CodeItem *b = wrap_function(method_header(m), nullptr, body);
        // Register and info are fetched before endfunction, which leaves the inner function's
        // state. The parent's prologue stores the function object in this register.
        int reg = m->inner_var_register;
        MemberInfo *info = m->info;
        endfunction(&none, 0, name, params, type, b);
        r.c = abc_getlocal(nullptr, reg);
        r.t = slotinfo_asclass(info);
    }
    params_free(params);
    jal_free(name);
    return r;
}

void interface_method(Modifiers *mod, int getset, char *name, ParamList *params, ClassInfo *type)
{
    int written = mod->flags;
    mod->flags |= FLAG_MOD_PUBLIC;
    if (written & (FLAG_MOD_PROTECTED | FLAG_MOD_PRIVATE | FLAG_MOD_INTERNAL))
        as3_error("invalid method modifiers: interface methods always need to be public");
    // An interface method has no body, so it is opened and closed at once, in whichever pass is
    // running.
    startfunction(mod, getset, name, params, type);
    endfunction(mod, getset, name, params, type, nullptr);
    params_free(params);
    jal_free(name);
}
