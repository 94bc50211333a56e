/*
 * Rewrites instruction lists that callers hold by their last item, mostly walking them backwards
 * through prev. Breaks, continues and rethrows start as internal instructions. var_block puts
 * kills before the unbound breaks and continues, insert_finally sends the exits through the
 * finally code, and continuejumpsto and breakjumpsto turn those of one loop into plain jumps. The
 * first two recognise exits by their opcodes, so they have to run before the enclosing loop binds
 * them. check_code_for_break then rejects whatever is still internal.
 */
#include "as3/shape.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "as3/abc/abc.h"
#include "as3/common.h"
#include "as3/lookup.h"
#include "as3/state.h"
#include "base/mem.h"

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

// `c` is the last item of the list. Inner loops have to be bound before outer ones: an unlabelled
// break takes the first target offered, and once it is a jump, later calls pass it by.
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

// Plain jumps do not count, so a break already bound to a loop inside the try statement does not
// trigger the finally code.
bool is_exit(const CodeItem *c)
{
    switch (c->opcode) {
    case OPCODE_returnvoid:
    case OPCODE_returnvalue:
    case OPCODE___rethrow__:
    case OPCODE___continue__:
    case OPCODE___break__:
        return true;
    default:
        return false;
    }
}

bool has_branches(const CodeItem *c)
{
    for (; c; c = c->prev) {
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        if (row && (row->flags & (OP_BRANCH | OP_JUMP | OP_LOOKUPSWITCH)))
            return true;
    }
    return false;
}

// A try statement inside the code: its ranges and handlers are items of
// the list, which a copy would not be.
bool holds_handlers(const CodeItem *c, List *exceptions)
{
    std::unordered_set<const CodeItem *> items;
    for (; c; c = c->prev)
        items.insert(c);
    for (const AbcException *e : list_items<AbcException>(exceptions))
        if (items.count(e->from) || items.count(e->target))
            return true;
    return false;
}

int count_items(const CodeItem *c)
{
    int n = 0;
    for (; c; c = c->prev)
        n++;
    return n;
}

// The exit number: pushbyte only holds -128..127.
CodeItem *push_index(CodeItem *c, int i)
{
    // For example, 127 still fits pushbyte, 128 takes pushshort and 32768 takes pushint.
    if (i <= 127)
        return abc_pushbyte(c, i);
    if (i <= 32767)
        return abc_pushshort(c, i);
    return abc_pushint(c, i);
}

struct Exit {
    CodeItem *item;
    bool inside; // within a protected range
};

// The exits of the code in order, each marked when it stands inside one of
// the ranges (from its first item up to the item that ends it).
std::vector<Exit> find_exits(CodeItem *c, List *exceptions)
{
    // Each range adds 1 at its first item and takes 1 away at its end item, so the running sum is
    // the nesting depth. With two nested ranges it goes 1, 2, 1, 0. The end item itself already
    // counts as outside, and a range that starts and ends on the same item cancels out.
    std::unordered_map<const CodeItem *, int> edges;
    for (const AbcException *e : list_items<AbcException>(exceptions)) {
        if (e->from)
            edges[e->from]++;
        if (e->to)
            edges[e->to]--;
    }
    std::vector<Exit> exits;
    int depth = 0;
    for (CodeItem *item = code_start(c); item; item = item->next) {
        if (!edges.empty()) {
            auto edge = edges.find(item);
            if (edge != edges.end())
                depth += edge->second;
        }
        if (is_exit(item))
            exits.push_back({item, depth > 0});
    }
    return exits;
}

} // namespace

// `insert` is the last item of its list. `item` stays behind the new code, so a caller's pointer
// to the end of the list remains valid.
void insert_before(CodeItem *item, CodeItem *insert)
{
    if (!insert)
        return;
    CodeItem *before = item->prev;
    CodeItem *first = code_start(insert);
    if (before)
        before->next = first;
    first->prev = before;
    insert->next = item;
    item->prev = insert;
}

CodeItem *insert_finally(CodeItem *c, CodeItem *finally_code, int temp, List *exceptions)
{
    if (!finally_code)
        return c;
    // The exits are collected before anything is inserted, so exits within the finally code itself
    // are not routed through it again.
    std::vector<Exit> exits = find_exits(c, exceptions);
    int n = static_cast<int>(exits.size());
    int f = count_items(finally_code);
    // In numbers: finally code of up to 4 items passes the size test for any n, 5 items pass only
    // without exits (5 <= 5), and with one exit 5 items fail (10 > 9).
    bool copies =
        !has_branches(finally_code) && !holds_handlers(finally_code, exceptions) && f * (n + 1) <= 4 * n + 5;

    // The shared exits are numbered from the last one backwards; case i of
    // the dispatch goes back to exit i.
    int shared = 0;
    for (const Exit &e : exits)
        shared += e.inside || !copies;
    // The entry of the shared copy is created now, though linked in only later, because the jumps
    // below need it as their target.
    CodeItem *start = shared ? abc_nop(nullptr) : nullptr;
    std::vector<CodeItem *> back(static_cast<size_t>(shared));
    int next = shared;
    for (const Exit &e : exits) {
        CodeItem *x = e.item;
        bool value = x->opcode == OPCODE_returnvalue || x->opcode == OPCODE___rethrow__;
        if (x->opcode == OPCODE___rethrow__)
            x->opcode = OPCODE_throw;
        if (!e.inside && copies) {
            insert_before(x, code_dup(finally_code));
            continue;
        }
        int i = --next;
        CodeItem *s = nullptr;
        if (value) {
            // Several exits can reach the shared copy with values of different types; coercing to
            // any type gives the register one type there.
            s = abc_coerce_a(s);
            s = abc_setlocal(s, temp);
        }
        // With two shared exits the first pushes 1 and the second 0. After the finally code the
        // switch takes case 1 back to the label of the first, where the number is popped, the
        // value reloaded and the original instruction run.
        s = push_index(s, i);
        s = abc_jump(s, start);
        s = back[static_cast<size_t>(i)] = abc_label(s);
        s = abc_pop(s);
        if (value)
            s = abc_getlocal(s, temp);
        insert_before(x, s);
    }
    // Every exit got a duplicate, so the original list serves the normal way out.
    if (!shared)
        return code_append(c, finally_code);

    // Behind the code: the normal way out pushes -1, which no case takes.
    c = abc_pushbyte(c, -1);
    c = code_append(c, start);
    c = code_append(c, finally_code);
    // The switch consumes one copy of the number; the other is popped at the label of the exit or,
    // on the normal way out, behind the default target.
    c = abc_dup(c);
    LookupSwitch *table = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
    for (CodeItem *target : back)
        list_append_(&table->targets, target);
    c = abc_lookupswitch(c, table);
    c = table->def = abc_nop(c);
    return abc_pop(c);
}

bool is_pushundefined(const CodeItem *c)
{
    return c && !c->prev && !c->next && c->opcode == OPCODE_pushundefined;
}

// Looks at this one item only; an empty list gives false. Unlike is_exit it counts throw and jump,
// but not __rethrow__.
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

// The cases have no break and so rely on as3_error not returning. The scan runs from the end, so
// the last leftover is the one reported.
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
        // Each break and continue gets its own duplicate of the kills. The walk then passes over
        // the inserted items, which are kills and match neither opcode. Jumps that are already
        // bound get none.
        for (CodeItem *item = c; item; item = item->prev) {
            if (item->opcode != OPCODE___continue__ && item->opcode != OPCODE___break__)
                continue;
            insert_before(item, code_dup(epilogue));
        }
    }
    return code_append(code_append(prologue, c), epilogue);
}

CodeItem *wrap_function(CodeItem *header, CodeItem *body, CodeItem *c)
{
    MethodState *m = state->method;
    Dict *vars = m && m->compatibility_mode ? m->allvars : state->vars;
    CodeItem *result = code_append(code_append(header, body), var_block(c, vars));
    // Only the last item is examined. If kills were appended behind a final return, the list ends
    // in a kill and gets another returnvoid; an empty list gets one too.
    if (!result || (result->opcode != OPCODE_returnvoid && result->opcode != OPCODE_returnvalue))
        result = abc_returnvoid(result);
    return result;
}
