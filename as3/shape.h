// Reshaping of instruction lists for the statements: the breaks and
// continues bound to their loop, the variables of a block given their
// defaults and killed on every way out, and the body of a function closed.
#ifndef AS3_SHAPE_H
#define AS3_SHAPE_H

#include "as3/abc/code.h"
#include "base/dict.h"
#include "base/list.h"

// The list is exactly one pushundefined.
bool is_pushundefined(const CodeItem *c);
// throw, jump, a return, or a break or continue not bound yet.
bool is_break_or_jump(const CodeItem *c);

// Every __continue__ (__break__) of the list without a label or with this
// label becomes a jump to the target; those of other labels stay for an
// enclosing loop.
void continuejumpsto(CodeItem *c, const char *label, CodeItem *target);
void breakjumpsto(CodeItem *c, const char *label, CodeItem *target);

// Runs the finally code on every exit of a try statement's code (return,
// break, continue and the rethrow of its catch-all handler) and at its end.
// An exit inside one of the protected ranges of `exceptions` jumps to one
// shared copy behind the code, which returns to it through a lookupswitch
// (so the finally code runs outside every range); an exit outside them gets
// a copy of its own when the code is short and branch-free. `temp` keeps a
// returned or rethrown value meanwhile. Takes both lists; null finally code
// leaves the code as it is.
CodeItem *insert_finally(CodeItem *c, CodeItem *finally_code, int temp, List *exceptions);

// Puts the list `insert` between `item` and its predecessor.
void insert_before(CodeItem *item, CodeItem *insert);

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
