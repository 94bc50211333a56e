#include "as3/statements.h"

#include <cstdlib>

#include "as3/common.h"
#include "as3/grammar.h"
#include "as3/lookup.h"
#include "as3/registry.h"
#include "as3/shape.h"
#include "as3/state.h"
#include "base/mem.h"

namespace
{

// The breaks of a loop's code without a label or with its label go to
// `exit`, its continues to `next`.
void bind_loop(CodeItem *c, const char *label, CodeItem *exit, CodeItem *next)
{
    breakjumpsto(c, label, exit);
    continuejumpsto(c, label, next);
}

// The end of a statement that opened a scope: its variables in pass 2,
// then the scope and the label.
CodeItem *close_scope(CodeItem *c, char *label)
{
    if (P2)
        c = var_block(c, state->vars);
    old_state();
    std::free(label);
    return P2 ? c : nullptr;
}

// The item that ends a case list is its last case's end; a case that runs
// on holds a __fallthrough__ right before it, which becomes a jump to the
// body of the next case, or nothing when the next code follows anyway.
void resolve_fallthrough(CodeItem *list, CodeItem *next_body)
{
    CodeItem *f = list ? list->prev : nullptr;
    if (!f || f->opcode != OPCODE___fallthrough__)
        return;
    string_free(static_cast<CountedString *>(f->data[0]));
    f->data[0] = nullptr;
    f->opcode = next_body ? OPCODE_jump : OPCODE_nop;
    f->branch = next_body;
}

// Before every way out of a with block that the block does not resolve
// itself, its scope is popped, so that all paths meet with the same scopes.
void pop_scope_on_exits(CodeItem *c)
{
    for (; c; c = c->prev) {
        switch (c->opcode) {
        case OPCODE___break__:
        case OPCODE___continue__:
        case OPCODE_returnvoid:
        case OPCODE_returnvalue:
            insert_before(c, abc_popscope(nullptr));
            break;
        default:
            break;
        }
    }
}

AbcException *new_exception()
{
    return static_cast<AbcException *>(jal_calloc(sizeof(AbcException)));
}

CodeItem *scope_code_copy()
{
    CodeItem *scope = state->method->scope_code;
    return scope ? code_dup(scope) : nullptr;
}

} // namespace

// ---- loops ----

ForStart for_start(char *label, bool each)
{
    new_state();
    ForStart head = {label, static_cast<uint8_t>(each)};
    return head;
}

char *for_in_variable(char *name, ClassInfo *type)
{
    MethodState *m = state->method;
    Variable *slot = as3_pass == 2 && m->uses_activation ? find_slot(m, name) : nullptr;
    if (slot) {
        // Read by inner functions: the loop stores into the slot.
        slot->init = 1;
        slot->type = type;
    } else if (as3_pass == 1 || as3_pass == 2) {
        new_variable(m, name, type, true, false);
    }
    return name;
}

CodeItem *for_statement(ForStart head, CodeItem *init, TypedCode condition, CodeItem *step, CodeItem *body)
{
    CodeItem *c = nullptr;
    if (P2) {
        if (head.each)
            as3_error("invalid syntax: ; not allowed in for each statement");
        c = init;
        CodeItem *loop = c = abc_label(c);
        c = code_append(c, condition.c);
        CodeItem *test = c = abc_iffalse(c, nullptr);
        c = code_append(c, body);
        CodeItem *next = c = abc_nop(c);
        c = code_append(c, step);
        c = abc_jump(c, loop);
        c = test->branch = abc_nop(c);
        bind_loop(c, head.name, c, next);
    }
    return close_scope(c, head.name);
}

CodeItem *for_in_statement(ForStart head, Node *variable, TypedCode object, CodeItem *body)
{
    CodeItem *c = nullptr;
    if (P2) {
        TypedCode store = node_write(variable);
        int index = alloc_local();
        int holder = alloc_local();
        c = abc_coerce_a(object.c);
        c = abc_setlocal(c, holder);
        c = abc_pushbyte(c, 0);
        c = abc_setlocal(c, index);
        CodeItem *loop = c = abc_label(c);
        c = abc_hasnext2(c, holder, index);
        CodeItem *test = c = abc_iffalse(c, nullptr);
        c = abc_getlocal(c, holder);
        c = abc_getlocal(c, index);
        c = head.each ? abc_nextvalue(c) : abc_nextname(c);
        c = converttype(c, nullptr, store.t);
        c = code_append(c, store.c);
        c = code_append(c, body);
        c = abc_jump(c, loop);
        CodeItem *exit = c = test->branch = abc_nop(c);
        c = abc_kill(c, index);
        c = abc_kill(c, holder);
        bind_loop(c, head.name, exit, loop);
    } else {
        node_free(variable);
    }
    return close_scope(c, head.name);
}

namespace
{

// L: label, the body, C: nop, the condition, iftrue to L, X: nop; a while
// loop jumps to C first. Breaks go to X, continues to C.
CodeItem *loop_with_test_after(char *label, CodeItem *body, TypedCode condition, bool test_first)
{
    CodeItem *c = nullptr;
    if (P2) {
        CodeItem *start = test_first ? (c = abc_jump(nullptr, nullptr)) : nullptr;
        CodeItem *loop = c = abc_label(c);
        c = code_append(c, body);
        CodeItem *next = c = abc_nop(c);
        if (start)
            start->branch = next;
        c = code_append(c, condition.c);
        c = abc_iftrue(c, loop);
        c = abc_nop(c);
        bind_loop(c, label, c, next);
    }
    std::free(label);
    return c;
}

} // namespace

CodeItem *while_statement(char *label, TypedCode condition, CodeItem *body)
{
    return loop_with_test_after(label, body, condition, true);
}

CodeItem *do_while_statement(char *label, CodeItem *body, TypedCode condition)
{
    return loop_with_test_after(label, body, condition, false);
}

CodeItem *break_statement(char *label)
{
    CodeItem *c = P2 ? abc___break__(nullptr, label ? label : "") : nullptr;
    std::free(label);
    return c;
}

CodeItem *continue_statement(char *label)
{
    CodeItem *c = P2 ? abc___continue__(nullptr, label ? label : "") : nullptr;
    std::free(label);
    return c;
}

// ---- switch ----

void switch_start()
{
    new_state();
    state->switch_register = alloc_local();
}

CaseCode case_clause(Node *value, CodeItem *body)
{
    CaseCode r = {};
    if (!P2) {
        node_free(value);
        return r;
    }
    CodeItem *c = abc_getlocal(nullptr, state->switch_register);
    c = code_append(c, node_read(value).c);
    CodeItem *test = c = abc_ifstrictne(c, nullptr);
    r.body = c = abc_nop(c);
    c = code_append(c, body);
    if (!is_break_or_jump(c))
        c = abc___fallthrough__(c, "");
    r.code = test->branch = abc_nop(c);
    return r;
}

CodeItem *case_list(CodeItem *list, CaseCode next)
{
    if (!P2)
        return nullptr;
    resolve_fallthrough(list, next.body);
    return code_append(list, next.code);
}

CodeItem *case_list_end(CodeItem *list, CodeItem *after)
{
    if (!P2)
        return nullptr;
    resolve_fallthrough(list, nullptr);
    return code_append(list, after);
}

CodeItem *switch_statement(char *label, Node *value, CodeItem *cases)
{
    CodeItem *c = nullptr;
    if (P2) {
        int reg = state->switch_register;
        c = abc_setlocal(node_read(value).c, reg);
        c = code_append(c, cases);
        c = abc_kill(c, reg);
        breakjumpsto(c, label, c);
    } else {
        node_free(value);
    }
    return close_scope(c, label);
}

// ---- try, catch, finally, throw ----

void try_start()
{
    new_state();
    state->method->has_try = 1;
    state->method->uses_scope = 1;
}

void catch_start(const char *name, ClassInfo *type)
{
    new_state();
    state->catch_name = const_cast<char *>(name);
    new_variable(state->method, name, type, false, false);
}

AbcException *catch_clause(const char *name, ClassInfo *type, CodeItem *body)
{
    AbcException *e = nullptr;
    if (P2) {
        e = new_exception();
        e->exc_type = type ? classinfo_to_multiname(type) : nullptr;
        Namespace ns = access2namespace(ACCESS_PACKAGE, "");
        e->var_name = multiname_new(&ns, name);
        int reg = find_variable_safe(state, name)->index;
        // The handler finds the exception on the stack and no scopes: they
        // are built again.
        CodeItem *c = abc_setlocal(nullptr, reg);
        c = code_append(c, scope_code_copy());
        MethodState *m = state->method;
        if (Variable *slot = m->uses_activation ? find_slot(m, name) : nullptr) {
            // Inner functions read the exception from the activation.
            c = abc_getscopeobject(c, 1);
            c = abc_getlocal(c, reg);
            c = abc_setslot(c, slot->index);
        }
        c = code_append(c, body);
        c = abc_kill(c, reg);
        c = var_block(c, state->vars);
        e->target = abc_nop(nullptr);
        // Until the try statement takes it, `to` holds the handler's end.
        e->to = code_append(e->target, c);
    }
    old_state();
    return e;
}

void finally_start()
{
    new_state();
    state->catch_name = nullptr;
}

AbcException *finally_clause(CodeItem *body)
{
    AbcException *e = nullptr;
    if (P2) {
        body = var_block(body, state->vars);
        if (body) {
            e = new_exception();
            e->to = code_append(abc_nop(nullptr), body);
        }
    }
    old_state();
    return e;
}

CatchFinally catch_list(CatchFinally list, AbcException *clause)
{
    if (clause)
        list_append_(&list.l, clause);
    return list;
}

CatchFinally with_finally(CatchFinally list, AbcException *clause)
{
    if (clause) {
        list_append_(&list.l, clause);
        list.finally = clause->to;
        clause->to = nullptr;
    }
    return list;
}

CodeItem *try_statement(CodeItem *body, CatchFinally handlers)
{
    CodeItem *c = nullptr;
    if (P2) {
        MethodState *m = state->method;
        CodeItem *start = abc_nop(nullptr);
        CodeItem *done = abc_nop(nullptr);
        c = code_append(start, body);
        if (!is_break_or_jump(c))
            c = abc_jump(c, done);
        CodeItem *end = c = abc_nop(c);
        int temp = handlers.finally ? alloc_local() : 0;
        for (AbcException *e : list_items<AbcException>(handlers.l)) {
            e->from = start;
            if (e->target) {
                c = code_append(c, e->to);
                c = abc_jump(c, done);
                e->to = end;
                continue;
            }
            if (!handlers.finally)
                internal_error("parser", 774, "a3_parse");
            // The catch-all covers the catch handlers too: an exception
            // thrown in one runs the finally code as well.
            e->to = c == end ? end : (c = abc_nop(c));
            e->target = c = abc_nop(c);
            c = code_append(c, scope_code_copy());
            c = abc___rethrow__(c);
        }
        c = code_append(c, done);
        for (AbcException *e : list_items<AbcException>(handlers.l))
            list_append_(&m->exceptions, e);
        c = insert_finally(c, handlers.finally, temp, m->exceptions);
    }
    list_free_(&handlers.l);
    return close_scope(c, nullptr);
}

CodeItem *throw_statement(TypedCode value)
{
    return P2 ? abc_throw(value.c) : nullptr;
}

CodeItem *rethrow_statement()
{
    if (!state->catch_name)
        as3_error("re-throw only possible within a catch block");
    if (!P2)
        return nullptr;
    Variable *v = find_variable_safe(state, state->catch_name);
    return abc_throw(abc_getlocal(nullptr, v->index));
}

// ---- with ----

CodeAndNumber with_start(TypedCode object)
{
    new_state();
    CodeAndNumber head = {object.c, 0};
    MethodState *m = state->method;
    if (P2 && m->has_try) {
        // A handler inside the block rebuilds the with scope too.
        head.number = alloc_local();
        m->scope_code = abc_getlocal(m->scope_code, head.number);
        m->scope_code = abc_pushwith(m->scope_code);
    }
    return head;
}

CodeItem *with_statement(CodeAndNumber head, CodeItem *body)
{
    CodeItem *c = nullptr;
    if (P2) {
        MethodState *m = state->method;
        if (head.number)
            m->scope_code = code_cutlast(code_cutlast(m->scope_code));
        c = head.cc;
        if (head.number) {
            c = abc_dup(c);
            c = abc_setlocal(c, head.number);
        }
        c = abc_pushwith(c);
        pop_scope_on_exits(body);
        c = code_append(c, body);
        c = abc_popscope(c);
    }
    return close_scope(c, nullptr);
}
