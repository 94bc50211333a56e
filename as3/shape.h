// Reshaping of instruction lists for the statements: the breaks and
// continues bound to their loop, the variables of a block given their
// defaults and killed on every way out, and the body of a function closed.
#ifndef AS3_SHAPE_H
#define AS3_SHAPE_H

#include "as3/abc/code.h"
#include "base/dict.h"

// The list is exactly one pushundefined.
bool is_pushundefined(const CodeItem *c);
// throw, jump, a return, or a break or continue not bound yet.
bool is_break_or_jump(const CodeItem *c);

// Every __continue__ (__break__) of the list without a label or with this
// label becomes a jump to the target; those of other labels stay for an
// enclosing loop.
void continuejumpsto(CodeItem *c, const char *label, CodeItem *target);
void breakjumpsto(CodeItem *c, const char *label, CodeItem *target);

// A function body may not keep any internal instruction: each is an error.
void check_code_for_break(CodeItem *c);

// The default values of the typed variables of a table in front of the
// code, their kills behind it and before every break and continue.
CodeItem *var_block(CodeItem *c, Dict *vars);

// header + body + var_block(code) with the variables of the current scope
// (all of the function in compatibility mode), and returnvoid unless the
// code ends in a return.
CodeItem *wrap_function(CodeItem *header, CodeItem *body, CodeItem *c);

#endif
