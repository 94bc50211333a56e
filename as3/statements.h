// The code of the statements that steer the flow: the loops, switch, try
// with its catch and finally clauses, throw and with. The grammar calls
// these in both passes where a statement opens or closes a scope; they
// generate code in pass 2 only (elsewhere they give null).
//
// break and continue are first the internal instructions __break__ and
// __continue__ with their label; the loop or switch that a label (or none)
// names turns them into jumps. A case that can run on into the next one
// ends in __fallthrough__ until the case list is put together.
#ifndef AS3_STATEMENTS_H
#define AS3_STATEMENTS_H

#include "as3/abc/abc.h"
#include "as3/expr.h"
#include "as3/values.h"

// ---- loops ----

// for ( / for each ( : opens the loop's scope.
ForStart for_start(char *label, bool each);
// The loop variable of for (var x in ...): declares it, gives its name.
char *for_in_variable(char *name, ClassInfo *type);
// Each of these takes the label of the head and closes its scope.
CodeItem *for_statement(ForStart head, CodeItem *init, TypedCode condition, CodeItem *step, CodeItem *body);
// `variable` is the loop variable's node (its write stores the name or value).
CodeItem *for_in_statement(ForStart head, Node *variable, TypedCode object, CodeItem *body);
CodeItem *while_statement(char *label, TypedCode condition, CodeItem *body);
CodeItem *do_while_statement(char *label, CodeItem *body, TypedCode condition);
// break / continue with a label or none (null); takes the label.
CodeItem *break_statement(char *label);
CodeItem *continue_statement(char *label);

// ---- switch ----

// switch ( : opens its scope and takes the register of the value.
void switch_start();
CaseCode case_clause(Node *value, CodeItem *body);
// The case list so far and one more case: the one before runs on into it.
CodeItem *case_list(CodeItem *list, CaseCode next);
// The whole case list: its last case runs on into `after` (the default
// code, or nothing).
CodeItem *case_list_end(CodeItem *list, CodeItem *after);
CodeItem *switch_statement(char *label, Node *value, CodeItem *cases);

// ---- try, catch, finally, throw ----

void try_start();
// catch (name: type): opens its scope and declares the variable.
void catch_start(const char *name, ClassInfo *type);
AbcException *catch_clause(const char *name, ClassInfo *type, CodeItem *body);
void finally_start();
AbcException *finally_clause(CodeItem *body);
CatchFinally catch_list(CatchFinally list, AbcException *clause);
CatchFinally with_finally(CatchFinally list, AbcException *clause);
CodeItem *try_statement(CodeItem *body, CatchFinally handlers);
CodeItem *throw_statement(TypedCode value);
CodeItem *rethrow_statement();

// ---- with ----

CodeAndNumber with_start(TypedCode object);
CodeItem *with_statement(CodeAndNumber head, CodeItem *body);

#endif
