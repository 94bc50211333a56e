#include "as3/shape.h"

#include <cstring>

#include "as3/common.h"
#include "as3/lookup.h"
#include "as3/state.h"

namespace
{

const char *label_of(const CodeItem *c)
{
    const CountedString *s = static_cast<const CountedString *>(c->data[0]);
    return s && s->str ? s->str : "";
}

// A label matches when it is the same name (not when it only begins the
// loop's label); an unlabelled break or continue belongs to the innermost
// loop.
bool label_matches(const CodeItem *c, const char *label)
{
    const char *own = label_of(c);
    return !*own || !std::strcmp(own, label ? label : "");
}

void jumps_to(CodeItem *c, int opcode, const char *label, CodeItem *target)
{
    for (; c; c = c->prev) {
        if (c->opcode != opcode || !label_matches(c, label))
            continue;
        string_free(static_cast<CountedString *>(c->data[0]));
        c->data[0] = nullptr;
        c->opcode = OPCODE_jump;
        c->branch = target;
    }
}

} // namespace

bool is_pushundefined(const CodeItem *c)
{
    return c && !c->prev && !c->next && c->opcode == OPCODE_pushundefined;
}

bool is_break_or_jump(const CodeItem *c)
{
    if (!c)
        return false;
    switch (c->opcode) {
    case OPCODE_throw:
    case OPCODE_jump:
    case OPCODE_returnvoid:
    case OPCODE_returnvalue:
    case OPCODE___continue__:
    case OPCODE___break__:
        return true;
    default:
        return false;
    }
}

void continuejumpsto(CodeItem *c, const char *label, CodeItem *target)
{
    jumps_to(c, OPCODE___continue__, label, target);
}

void breakjumpsto(CodeItem *c, const char *label, CodeItem *target)
{
    jumps_to(c, OPCODE___break__, label, target);
}

void check_code_for_break(CodeItem *c)
{
    for (; c; c = c->prev) {
        switch (c->opcode) {
        case OPCODE___pushpackage__:
            as3_error("Can't reference a package (%s) as such", label_of(c));
        case OPCODE___rethrow__:
            as3_error("Unresolved \"rethrow\"");
        case OPCODE___fallthrough__:
            as3_error("Unresolved \"fallthrough\"");
        case OPCODE___continue__:
            as3_error("Unresolved \"continue %s\"", label_of(c));
        case OPCODE___break__:
            as3_error("Unresolved \"break %s\"", label_of(c));
        default:
            break;
        }
    }
}

CodeItem *var_block(CodeItem *c, Dict *vars)
{
    CodeItem *prologue = nullptr, *epilogue = nullptr;
    for (int i = 0; i < vars->hashsize; i++)
        for (DictEntry *e = vars->slots[i]; e; e = e->next) {
            Variable *v = static_cast<Variable *>(e->data);
            if (!v->type)
                continue;
            if (v->init) {
                prologue = defaultvalue(prologue, v->type);
                prologue = abc_setlocal(prologue, v->index);
            }
            if (v->kill)
                epilogue = abc_kill(epilogue, v->index);
        }
    if (epilogue) {
        for (CodeItem *item = c; item; item = item->prev) {
            if (item->opcode != OPCODE___continue__ && item->opcode != OPCODE___break__)
                continue;
            CodeItem *copy = code_dup(epilogue);
            CodeItem *before = item->prev;
            CodeItem *first = code_start(copy);
            // The copy goes between the item and its predecessor.
            if (before)
                before->next = first;
            first->prev = before;
            copy->next = item;
            item->prev = copy;
        }
    }
    return code_append(code_append(prologue, c), epilogue);
}

CodeItem *wrap_function(CodeItem *header, CodeItem *body, CodeItem *c)
{
    MethodState *m = state->method;
    Dict *vars = m && m->compatibility_mode ? m->allvars : state->vars;
    CodeItem *result = code_append(code_append(header, body), var_block(c, vars));
    if (!result || (result->opcode != OPCODE_returnvoid && result->opcode != OPCODE_returnvalue))
        result = abc_returnvoid(result);
    return result;
}
