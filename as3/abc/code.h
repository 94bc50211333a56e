#ifndef AS3_ABC_CODE_H
#define AS3_ABC_CODE_H

// Operations on instruction lists (see opcodes.h): walking to either end,
// joining, cutting, freeing with the operands the items own, deep copies
// with their branches, and dropping the value a list leaves on the stack.
// Every operation takes and gives a list by its last item; null is the empty
// list.

#include "as3/abc/opcodes.h"
#include "base/list.h"

// The operand of a lookupswitch item. The default target and then the case
// targets (case 0 first) are items of the same list; the record does not
// own them. Allocate it zeroed (jal_calloc): the item frees it.
struct LookupSwitch {
    CodeItem *def;
    List *targets; // CodeItem entries
};

CodeItem *code_end(CodeItem *c);   // the last item of c's list
CodeItem *code_start(CodeItem *c); // the first item of c's list
// Links the last item of a to the first item of b; the last item of the
// joined list.
CodeItem *code_append(CodeItem *a, CodeItem *b);
int is_getlocal(const CodeItem *c); // getlocal or getlocal_0..3

void code_free(CodeItem *c); // the whole list of c, with the operands it owns
// Unlinks and frees one item: gives the last item of what followed it, or,
// when nothing followed, the item before it.
CodeItem *code_cut(CodeItem *c);
CodeItem *code_cutlast(CodeItem *c); // frees a last item; the new last item

// A deep copy of the whole list of c; its last item. Branch links and
// lookupswitch targets point into the copy; a target that is not a label or
// nop of the same list fails the copy (after a message) with null.
CodeItem *code_dup(CodeItem *c);
// A copy of a table with the same targets.
LookupSwitch *lookupswitch_dup(const LookupSwitch *table);

// The list without the value that its last instruction leaves on the stack:
// pure pushes and their pure unary operations are removed, calls become
// their void forms, and anything else gets a pop. The new last item.
CodeItem *cut_last_push(CodeItem *c);

#endif
