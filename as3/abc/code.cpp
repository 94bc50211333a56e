/*
 * Handles instruction lists: doubly linked items, usually held by a pointer to the last one. Most
 * functions find the start or end themselves, but those that cut at the end insist on being given
 * the last item. An item owns some of its operand words, which the opcode's parameter letters
 * identify, and one table drives both freeing and copying them. Branch targets are plain pointers
 * to other items, so a copy needs a second pass to aim them at the copied items.
 */
#include "as3/abc/code.h"

#include <cstdio>
#include <cstring>

#include "base/dict.h"
#include "base/mem.h"

// ---- owned operands ----

static void free_multiname(void *p)
{
    multiname_destroy(static_cast<Multiname *>(p));
}
static void *dup_multiname(const void *p)
{
    return multiname_clone(static_cast<const Multiname *>(p));
}
static void free_namespace(void *p)
{
    namespace_destroy(static_cast<Namespace *>(p));
}
static void *dup_namespace(const void *p)
{
    return namespace_clone(static_cast<const Namespace *>(p));
}
static void free_string(void *p)
{
    string_free(static_cast<CountedString *>(p));
}
static void *dup_string(const void *p)
{
    return string_dup3(static_cast<const CountedString *>(p));
}
static void *dup_text(const void *p)
{
    return p ? strdup_n(static_cast<const char *>(p), static_cast<int>(strlen(static_cast<const char *>(p))))
             : nullptr;
}
static void *dup_double(const void *p)
{
    if (!p)
        return nullptr;
    double *d = static_cast<double *>(jal_alloc(sizeof(double)));
    *d = *static_cast<const double *>(p);
    return d;
}
static void free_switch(void *p)
{
    LookupSwitch *table = static_cast<LookupSwitch *>(p);
    if (!table)
        return;
    // Frees the cells of the target list only; the targets are items of the instruction list and
    // are released with it.
    list_free_(&table->targets);
    jal_free(table);
}
static void *dup_switch(const void *p)
{
    return lookupswitch_dup(static_cast<const LookupSwitch *>(p));
}

// The operand letters whose word an item owns, with how to free and copy it.
struct OwnedOperand {
    char letter;
    void (*release)(void *);
    void *(*copy)(const void *);
};

// A letter missing from this table marks a plain value, which is copied as a word and needs no
// release.
static const OwnedOperand owned_operands[] = {
    {'2', free_multiname, dup_multiname}, {'N', free_namespace, dup_namespace},
    {'s', free_string, dup_string},       {'D', jal_free, dup_text},
    {'f', jal_free, dup_double},          {'S', free_switch, dup_switch},
};

static const OwnedOperand *owned_operand(char letter)
{
    for (const OwnedOperand &o : owned_operands) {
        if (o.letter == letter)
            return &o;
    }
    return nullptr;
}

// Calls f(word index, operand) for every owned operand word of the item.
template <class F> static void for_owned_operands(const CodeItem *c, F f)
{
    // An opcode without a table row has no known operand types, so nothing in it counts as owned.
    const OpcodeInfo *row = opcode_get_info(c->opcode);
    if (!row)
        return;
    // An item has two operand words, and the parameter string may end sooner.
    for (int i = 0; i < 2 && row->params[i]; i++) {
        if (const OwnedOperand *o = owned_operand(row->params[i]))
            f(i, *o);
    }
}

static void free_item(CodeItem *c)
{
    for_owned_operands(c, [c](int i, const OwnedOperand &o) { o.release(c->data[i]); });
    jal_free(c);
}

// ---- walking and joining ----

CodeItem *code_end(CodeItem *c)
{
    while (c && c->next)
        c = c->next;
    return c;
}

CodeItem *code_start(CodeItem *c)
{
    while (c && c->prev)
        c = c->prev;
    return c;
}

// Either argument may point anywhere in its list, since the end of a and the start of b are looked
// up. The result is the last item of the joined list, or null when both are null.
CodeItem *code_append(CodeItem *a, CodeItem *b)
{
    if (!b)
        return code_end(a);
    if (!a)
        return code_end(b);
    CodeItem *last = code_end(a);
    CodeItem *first = code_start(b);
    last->next = first;
    first->prev = last;
    return code_end(first);
}

int is_getlocal(const CodeItem *c)
{
    if (!c)
        return 0;
    return c->opcode == OPCODE_getlocal || (c->opcode >= OPCODE_getlocal_0 && c->opcode <= OPCODE_getlocal_3);
}

// ---- freeing and cutting ----

void code_free(CodeItem *c)
{
    // Goes back to the start, so passing any item frees the whole list.
    c = code_start(c);
    while (c) {
        CodeItem *next = c->next;
        free_item(c);
        c = next;
    }
}

// Gives the end of what remains, null if that was the only item. Branches aimed at the removed
// item are not redirected, so the caller must know that there are none.
CodeItem *code_cut(CodeItem *c)
{
    if (!c)
        return nullptr;
    CodeItem *prev = c->prev;
    CodeItem *next = c->next;
    if (prev)
        prev->next = next;
    if (next)
        next->prev = prev;
    free_item(c);
    return next ? code_end(next) : prev;
}

CodeItem *code_cutlast(CodeItem *c)
{
    if (!c)
        return nullptr;
    jal_check(!c->next);
    return code_cut(c);
}

// ---- copies ----

LookupSwitch *lookupswitch_dup(const LookupSwitch *table)
{
    if (!table)
        return nullptr;
    LookupSwitch *copy = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
    copy->def = table->def;
    List *targets = table->targets;
    // Clones the cells but not their entries, so default and targets still point at the original
    // items until map_targets translates them.
    copy->targets = list_clone_(&targets);
    return copy;
}

// Points a target of the copy at the copy of its item; false when the item
// is no label or nop of the copied list. Null targets stay null.
static bool map_target(Dict *copies, CodeItem **target)
{
    if (!*target)
        return true;
    // Only labels and nops are recorded, so a branch to any other instruction is not found here
    // and makes the whole copy fail.
    CodeItem *mapped = static_cast<CodeItem *>(dict_lookup(copies, *target));
    if (!mapped) {
        fprintf(stderr, "Error: Can't find branch target in code_dup\n");
        return false;
    }
    *target = mapped;
    return true;
}

static bool map_targets(Dict *copies, CodeItem *c)
{
    if (!map_target(copies, &c->branch))
        return false;
    const OpcodeInfo *row = opcode_get_info(c->opcode);
    if (!row || !(row->flags & OP_LOOKUPSWITCH) || !c->data[0])
        return true;
    LookupSwitch *table = static_cast<LookupSwitch *>(c->data[0]);
    if (!map_target(copies, &table->def))
        return false;
    for (List *l = table->targets; l; l = l->next) {
        CodeItem *t = static_cast<CodeItem *>(l->entry);
        if (!map_target(copies, &t))
            return false;
        l->entry = t;
    }
    return true;
}

CodeItem *code_dup(CodeItem *c)
{
    if (!c)
        return nullptr;
    // The copy takes two passes because a branch may lead forward to an item that has no copy yet.
    Dict *copies = dict_new2(&ptr_type); // label and nop items to their copies
    CodeItem *last = nullptr;
    for (CodeItem *s = code_start(c); s; s = s->next) {
        CodeItem *n = add_opcode(last, s->opcode);
        n->data[0] = s->data[0];
        n->data[1] = s->data[1];
        n->branch = s->branch;
        n->pos = s->pos;
        // The words copied above are still shared with the source; those that are owned get a
        // duplicate here, or both lists would free the same memory.
        for_owned_operands(s, [n, s](int i, const OwnedOperand &o) { n->data[i] = o.copy(s->data[i]); });
        if (s->opcode == OPCODE_label || s->opcode == OPCODE_nop)
            dict_put(copies, s, n);
        last = n;
    }
    for (CodeItem *n = code_start(last); n; n = n->next) {
        if (!map_targets(copies, n)) {
            // Targets not yet translated do no harm here, because freeing an item never follows
            // its branches.
            code_free(last);
            last = nullptr;
            break;
        }
    }
    dict_destroy(copies);
    return last;
}

// ---- dropping the last value ----

static bool row_is(const OpcodeInfo *row, int pops, int pushes)
{
    // The table holds pops as a negative number. Requiring no flags keeps out instructions marked
    // as special in some way.
    return row && row->pops == -pops && row->pushes == pushes && row->flags == 0;
}

// Leaves the stack alone: kill, inclocal, debugline, dxns ...
static bool stack_neutral(const OpcodeInfo *row)
{
    return row && row->pops == 0 && row->pushes == 0 && (row->flags & ~(OP_REGISTER | OP_SET_DXNS)) == 0;
}

// Removes the value on top of the stack, preferably by undoing the instruction that made it,
// otherwise by adding a pop. For a pure push followed by two pure unary operations, all three
// items go and no pop is needed.
CodeItem *cut_last_push(CodeItem *c)
{
    jal_check(!c || !c->next);
    CodeItem *moved = nullptr; // stack-neutral items taken off the end, in order
    CodeItem *result;
    for (;;) {
        // Pure unary operations go with their operand; a pure push goes
        // alone. An operand that came from before the list needs a pop.
        bool took_operand = false;
        bool dropped_push = false;
        while (c && !dropped_push) {
            const OpcodeInfo *row = opcode_get_info(c->opcode);
            if (row_is(row, 1, 1))
                took_operand = true;
            else if (row_is(row, 0, 1))
                dropped_push = true;
            else
                break;
            c = code_cutlast(c);
        }
        if (dropped_push) { // the value is gone; what is before it stays
            result = c;
            break;
        }
        if (!c) {
            // If unary operations were cut but the list ran out before a push, their operand lies
            // on the stack from earlier code and still needs the pop. An empty list gives null.
            result = took_operand ? abc_pop(nullptr) : nullptr;
            break;
        }
        const OpcodeInfo *row = opcode_get_info(c->opcode);
        if (is_getlocal(c)) {
            result = code_cutlast(c);
            break;
        }
        if (c->opcode == OPCODE_callproperty || c->opcode == OPCODE_callsuper) {
            // The void form makes the same call with the same operands but leaves no result, so
            // the call's effects are kept.
            c->opcode = c->opcode == OPCODE_callproperty ? OPCODE_callpropvoid : OPCODE_callsupervoid;
            result = c;
            break;
        }
        // With a count of 0 these take nothing from the stack, so nothing is left behind when they
        // go; with elements they fall through to the pop.
        if ((c->opcode == OPCODE_newobject || c->opcode == OPCODE_newarray) && code_operand_int(c, 0) == 0) {
            result = code_cutlast(c);
            break;
        }
        // The value was made before this item, so it is set aside and the search goes on. For
        // getlocal_1, debugline the getlocal is cut and the debugline put back. A first item has
        // nothing before it and gets the pop instead.
        if (stack_neutral(row) && c->prev) {
            CodeItem *prev = c->prev;
            prev->next = nullptr;
            c->prev = nullptr;
            if (moved) {
                c->next = moved;
                moved->prev = c;
            }
            moved = c;
            c = prev;
            continue;
        }
        // Nothing could be undone, so the value is popped. If unary operations were cut this
        // round, the pop drops their operand instead of their result.
        result = abc_pop(c);
        break;
    }
    // Puts the set-aside items back behind the result, which may be null, and returns the new end.
    return moved ? code_append(result, moved) : result;
}
