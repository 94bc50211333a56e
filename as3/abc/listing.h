#ifndef AS3_ABC_LISTING_H
#define AS3_ABC_LISTING_H

// A readable listing of a code list for debugging: one line per instruction
// with its index, the verdict of the flow analysis ("+" reached, "|" not
// reached, "E" an error there) and the stack and scope heights before it,
// its name and operands, framed by the try and catch markers of the
// method's exception handlers.

#include <cstdio>

#include "as3/abc/abc.h"
#include "as3/abc/flow.h"

// 1, or 0 when an item has no table row or a row an unknown operand letter.
int code_dump2(CodeItem *code, List *exceptions, AbcFile *file, const char *prefix, FILE *fo);
int code_dump(CodeItem *code); // on standard output, without exceptions
void codestats_print(const CodeStats *stats);
void lookupswitch_print(const LookupSwitch *table);

#endif
