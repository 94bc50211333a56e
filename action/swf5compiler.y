/* Grammar of the version-5 dialect: statements, functions, control flow,
   expressions and the inline assembler, each production writing its action
   bytes as it is reduced, so that strings enter the constant pool in the
   order the parser reduces them.

   Known conflicts, all resolved as intended: `- number` is a negative
   literal rather than a negated one; in loadMovieNum/loadVariablesNum a bare
   number names a level; gotoFrame and setTarget with a lone literal take
   their literal forms; a case ending in `break;` takes the break; in a for
   header `var a, b` declares both; `new instanceof` is a class name; and
   dangling else goes with the nearest if. */

%code requires {
#include "action/compile.h"

// A variable (ident only), a member by name (obj and ident) or a member by
// key (obj and memexpr).
struct RefValue {
    ActionBuffer *obj;
    ActionBuffer *ident;
    ActionBuffer *memexpr;
};

struct ExprList {
    ActionBuffer *buffer;
    int count;
};

// Arguments in source order; they are pushed last first (argumentCode).
struct ArgumentList {
    ActionBuffer **items;
    int count;
};
}

%{
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%code {
int swf5lex();
static void swf5error(ActionBuffer **, const char *msg)
{
    swf5error(msg);
}

static ActionBuffer *bf = nullptr; // top-level function definitions
static ActionBuffer *bc = nullptr; // all other top-level statements
static ActionBuffer *asmBuffer = nullptr;

static char *kw(const char *s)
{
    return const_cast<char *>(s);
}

static int pushString(ActionBuffer *b, const char *s)
{
    return bufferWriteString(b, s, static_cast<int>(std::strlen(s)) + 1);
}

static ActionBuffer *orNew(ActionBuffer *b)
{
    return b ? b : newBuffer();
}

// The list grows by doubling, at counts that are powers of two.
static void addArgument(ArgumentList &list, ActionBuffer *code)
{
    if ((list.count & (list.count - 1)) == 0)
        list.items = static_cast<ActionBuffer **>(
            std::realloc(list.items, (list.count ? 2 * list.count : 1) * sizeof(ActionBuffer *)));
    list.items[list.count++] = code;
}

// The arguments' code, last argument first, joined with push merging.
static ActionBuffer *argumentCode(ArgumentList &list)
{
    ActionBuffer *b = list.count == 1 ? list.items[0] : newBuffer();
    if (list.count > 1)
        for (int i = list.count - 1; i >= 0; i--)
            bufferConcat(b, list.items[i]);
    std::free(list.items);
    list.items = nullptr;
    return b;
}

static ActionBuffer *joinCode(ActionBuffer *a, ActionBuffer *b)
{
    if (!a)
        return b;
    bufferConcat(a, b);
    return a;
}

// The end of `b` is where a branch lands: no later value may join a Push
// that stands before it, or the branch would skip that value and land
// inside the grown record.
static ActionBuffer *branchTarget(ActionBuffer *b)
{
    b->pushloc = nullptr;
    return b;
}

static ActionBuffer *op(ActionBuffer *b, int code)
{
    bufferWriteOp(b, code);
    return b;
}

static ActionBuffer *binary(ActionBuffer *a, ActionBuffer *b, int code)
{
    bufferConcat(a, b);
    return op(a, code);
}

static void getUrl2(ActionBuffer *b, int method)
{
    bufferWriteOp(b, SWFACTION_GetUrl2);
    bufferWriteS16(b, 1);
    bufferWriteU8(b, method);
}

// getProperty(target, _x) and setProperty(target, _x, value): the property
// is a bare name (any case) and goes to the action as its number. Null for
// anything else; the list is consumed otherwise.
static ActionBuffer *propertyFunction(const char *name, ArgumentList &list)
{
    const bool get = list.count == 2 && strcasecmp(name, "getProperty") == 0;
    const bool set = list.count == 3 && strcasecmp(name, "setProperty") == 0;
    if (!get && !set)
        return nullptr;
    const char *property = bufferVariableName(list.items[1]);
    char lowered[16];
    if (!property || property[0] != '_' || std::strlen(property) >= sizeof lowered)
        return nullptr;
    std::strcpy(lowered, property + 1);
    const char *number = lookupGetProperty(lowered);
    if (!number)
        return nullptr;
    ActionBuffer *b = list.items[0];
    destroyBuffer(list.items[1]);
    bufferWriteInt(b, std::atoi(number));
    if (set) {
        bufferConcat(b, list.items[2]);
        op(b, SWFACTION_SetProperty);
        bufferWriteUndefined(b);
    } else {
        op(b, SWFACTION_GetProperty);
    }
    std::free(list.items);
    list.items = nullptr;
    return b;
}

// Global functions of the language that no player defines as functions:
// they are actions of their own, taking their arguments in source order.
// Those without a result give undefined. Null when name(count) is none of
// them; the list is consumed otherwise.
static ActionBuffer *builtinFunction(const char *name, ArgumentList &list)
{
    if (ActionBuffer *b = propertyFunction(name, list))
        return b;
    static const struct {
        const char *name;
        int count;
        int code;
        bool value;
    } builtins[] = {
        {"targetPath", 1, SWFACTION_TargetPath, true},
        {"substring", 3, SWFACTION_StringExtract, true},
        {"mbsubstring", 3, SWFACTION_MBStringExtract, true},
        {"mblength", 1, SWFACTION_MBStringLength, true},
        {"mbord", 1, SWFACTION_MBCharToAscii, true},
        {"mbchr", 1, SWFACTION_MBAsciiToChar, true},
        {"set", 2, SWFACTION_SetVariable, false},
        {"call", 1, SWFACTION_Call, false},
        {"stopAllSounds", 0, SWFACTION_StopSounds, false},
        {"toggleHighQuality", 0, SWFACTION_ToggleQuality, false},
        {"fscommand", 1, SWFACTION_GetUrl2, false},
        {"fscommand", 2, SWFACTION_GetUrl2, false},
    };
    for (const auto &f : builtins) {
        if (strcasecmp(name, f.name) != 0 || list.count != f.count)
            continue;
        ActionBuffer *b = newBuffer();
        if (f.code == SWFACTION_GetUrl2) {
            // fscommand(command, arguments): the URL "FSCommand:command" with
            // the arguments as the target.
            pushString(b, "FSCommand:");
            bufferConcat(b, list.items[0]);
            op(b, SWFACTION_StringAdd);
            if (list.count == 2)
                bufferConcat(b, list.items[1]);
            else
                pushString(b, "");
            getUrl2(b, 0);
        } else {
            for (int i = 0; i < list.count; i++)
                bufferConcat(b, list.items[i]);
            op(b, f.code);
            if (f.code == SWFACTION_Call)
                bufferWriteS16(b, 0);
        }
        if (!f.value)
            bufferWriteUndefined(b);
        std::free(list.items);
        list.items = nullptr;
        return b;
    }
    return nullptr;
}

// The member's key: the name Push or the key expression.
static ActionBuffer *refKey(RefValue &r)
{
    return r.ident ? r.ident : r.memexpr;
}

static ActionBuffer *refValue(RefValue &r)
{
    if (!r.obj)
        return op(r.ident, SWFACTION_GetVariable);
    bufferConcat(r.obj, refKey(r));
    return op(r.obj, SWFACTION_GetMember);
}

// key; object; StoreRegister 0; StackSwap; PushDuplicate; Push register 0;
// StackSwap; GetMember: leaves object, key and the member's value.
static ActionBuffer *keyedMember(RefValue &r)
{
    ActionBuffer *b = r.memexpr;
    bufferConcat(b, r.obj);
    bufferWriteSetRegister(b, 0);
    op(b, SWFACTION_StackSwap);
    op(b, SWFACTION_PushDuplicate);
    bufferWriteRegister(b, 0);
    op(b, SWFACTION_StackSwap);
    return op(b, SWFACTION_GetMember);
}

static ActionBuffer *assignStatement(RefValue &r, ActionBuffer *value)
{
    if (r.obj) {
        bufferConcat(r.obj, refKey(r));
        return binary(r.obj, value, SWFACTION_SetMember);
    }
    return binary(r.ident, value, SWFACTION_SetVariable);
}

// `r op= e` and `r++` / `r--` as statements (expr is null for the latter).
static ActionBuffer *updateStatement(RefValue &r, int code, ActionBuffer *expr)
{
    ActionBuffer *b;
    if (r.obj && r.ident) {
        b = op(r.obj, SWFACTION_PushDuplicate);
        bufferWriteBuffer(b, r.ident);
        op(b, SWFACTION_GetMember);
        bufferConcat(b, expr);
        op(b, code);
        bufferConcat(b, r.ident);
        op(b, SWFACTION_StackSwap);
        return op(b, SWFACTION_SetMember);
    }
    if (r.obj) {
        b = keyedMember(r);
        bufferConcat(b, expr);
        op(b, code);
        return op(b, SWFACTION_SetMember);
    }
    b = op(r.ident, SWFACTION_PushDuplicate);
    op(b, SWFACTION_GetVariable);
    bufferConcat(b, expr);
    op(b, code);
    return op(b, SWFACTION_SetVariable);
}

static ActionBuffer *assignExpression(RefValue &r, ActionBuffer *value)
{
    if (r.obj) {
        ActionBuffer *b = r.obj;
        bufferConcat(b, refKey(r));
        bufferConcat(b, value);
        bufferWriteSetRegister(b, 0);
        op(b, SWFACTION_SetMember);
        bufferWriteRegister(b, 0);
        return b;
    }
    op(value, SWFACTION_PushDuplicate);
    bufferConcat(value, r.ident);
    op(value, SWFACTION_StackSwap);
    return op(value, SWFACTION_SetVariable);
}

static ActionBuffer *prefixExpression(int code, RefValue &r)
{
    ActionBuffer *b;
    if (r.obj && r.ident) {
        b = op(r.obj, SWFACTION_PushDuplicate);
        bufferWriteBuffer(b, r.ident);
        op(b, SWFACTION_StackSwap);
        bufferConcat(b, r.ident);
        op(b, SWFACTION_GetMember);
        op(b, code);
        bufferWriteSetRegister(b, 0);
        op(b, SWFACTION_SetMember);
        bufferWriteRegister(b, 0);
        return b;
    }
    if (r.obj) {
        b = op(keyedMember(r), code);
        bufferWriteSetRegister(b, 0);
        op(b, SWFACTION_SetMember);
        bufferWriteRegister(b, 0);
        return b;
    }
    b = newBuffer();
    bufferWriteBuffer(b, r.ident);
    op(b, SWFACTION_GetVariable);
    op(b, code);
    op(b, SWFACTION_PushDuplicate);
    bufferConcat(b, r.ident);
    op(b, SWFACTION_StackSwap);
    return op(b, SWFACTION_SetVariable);
}

static ActionBuffer *postfixExpression(RefValue &r, int code)
{
    ActionBuffer *b;
    if (r.obj && r.ident) {
        b = op(r.obj, SWFACTION_PushDuplicate);
        bufferWriteBuffer(b, r.ident);
        op(b, SWFACTION_GetMember);
        bufferWriteSetRegister(b, 0);
        op(b, SWFACTION_StackSwap);
        bufferConcat(b, r.ident);
        bufferWriteRegister(b, 0);
        op(b, code);
        return op(b, SWFACTION_SetMember);
    }
    if (r.obj) {
        b = keyedMember(r);
        bufferWriteSetRegister(b, 0);
        op(b, code);
        op(b, SWFACTION_SetMember);
        bufferWriteRegister(b, 0);
        return b;
    }
    b = newBuffer();
    bufferWriteBuffer(b, r.ident);
    op(b, SWFACTION_GetVariable);
    op(b, SWFACTION_PushDuplicate);
    op(b, code);
    bufferConcat(b, r.ident);
    op(b, SWFACTION_StackSwap);
    return op(b, SWFACTION_SetVariable);
}

// for (name in object): Enumerate, then per name: test for the end marker,
// store the name, run the body and jump back to the test.
static ActionBuffer *forIn(ExprList object, const char *name, ActionBuffer *body, int store)
{
    ActionBuffer *b = object.buffer;
    // Enumerate looks its operand up as a variable name, so an object that
    // only an expression gives is enumerated by value, in version-5 movies
    // too: players that read them all know Enumerate2.
    op(b, object.count ? SWFACTION_Enumerate : SWFACTION_Enumerate2);
    ActionBuffer *step = newBuffer();
    pushString(step, name);
    bufferWriteRegister(step, 0);
    op(step, store);
    bufferConcat(step, body);
    ActionBuffer *test = newBuffer();
    bufferWriteSetRegister(test, 0);
    bufferWriteOp(test, SWFACTION_Push);
    bufferWriteS16(test, 1);
    bufferWriteU8(test, PUSH_NULL);
    op(test, SWFACTION_Equals2);
    bufferWriteBranch(test, SWFACTION_If, bufferLength(step) + 5);
    bufferWriteBranch(step, SWFACTION_Jump, -(bufferLength(test) + bufferLength(step) + 5));
    bufferResolveJumps(step, -bufferLength(test));
    bufferConcat(b, test);
    bufferConcat(b, step);
    return b;
}

static int registerNumber(const char *digits)
{
    errno = 0;
    long r = std::strtol(digits, nullptr, 10);
    if (r > 255 || errno) {
        compileError("register r:%s does not fit in one byte", digits);
        return 0;
    }
    return static_cast<int>(r);
}

static void asmPushString(const char *s)
{
    const int n = static_cast<int>(std::strlen(s)) + 1;
    if (SWF_versionNum <= 4) {
        bufferWriteU8(asmBuffer, PUSH_STRING);
        bufferWriteHardString(asmBuffer, s, n);
    } else {
        bufferWriteConstantString(asmBuffer, s, n);
    }
}

static void checkContext(int kind, const char *message)
{
    if (chkctx(kind) < 0)
        compileError("%s", message);
}
}

%define api.prefix {swf5}
%parse-param {ActionBuffer **out}



%union {
    char *str;
    int intVal;
    double doubleVal;
    int op;
    ActionBuffer *action;
    struct ExprList exprlist;
    struct ArgumentList arguments;
    struct RefValue ref;
    struct SwitchCase switchcase;
    struct SwitchCaseList switchcases;
}

%token BREAK CONTINUE FUNCTION ELSE SWITCH CASE DEFAULT FOR IN IF WHILE DO VAR NEW DELETE RETURN END WITH ASM EVAL
%token RANDOM GETTIMER LENGTH CONCAT SUBSTR TRACE INT ORD CHR GETURL GETURL1 NEXTFRAME PREVFRAME PLAY STOP
%token TOGGLEQUALITY STOPSOUNDS CALLFRAME GOTOFRAME SETTARGET LOADVARIABLES LOADMOVIE LOADVARIABLESNUM
%token LOADMOVIENUM DUPLICATEMOVIECLIP REMOVEMOVIECLIP NULLVAL TYPEOF INSTANCEOF
%token DUP SWAP POP PUSH SETREGISTER CALLFUNCTION CALLMETHOD AND OR XOR MODULO ADD LESSTHAN EQUALS INC DEC
%token ENUMERATE INITOBJECT INITARRAY GETMEMBER SETMEMBER SHIFTLEFT SHIFTRIGHT SHIFTRIGHT2 VAREQUALS OLDADD
%token SUBTRACT MULTIPLY DIVIDE OLDEQUALS OLDLESSTHAN LOGICALAND LOGICALOR NOT STRINGEQ STRINGLENGTH SUBSTRING
%token GETVARIABLE SETVARIABLE SETTARGETEXPRESSION STARTDRAG STOPDRAG STRINGLESSTHAN MBLENGTH MBSUBSTRING MBORD
%token MBCHR BRANCHALWAYS BRANCHIFTRUE POST GET

%token <intVal> INTEGER BOOLEAN
%token <doubleVal> DOUBLE
%token <str> STRING IDENTIFIER REGISTER

%token INCR DECR LE GE EQ NE LAN LOR MULEQ DIVEQ ADDEQ SUBEQ ANDEQ OREQ SHL SHR SHR2 SHLEQ SHREQ SHR2EQ MODEQ XOREQ SEQ SNE

%nonassoc LOWEST
%nonassoc NOELSE
%nonassoc ELSE
%left ','
%right '='
%right '?' ':'
%left LOR LAN
%left EQ NE SEQ SNE
%left '<' '>' LE GE
%left '&' '|' '^'
%left SHL SHR SHR2
%left '+' '-'
%left '*' '/' '%'
%right UMINUS '!' '~'
%left INSTANCEOF
%left INCR DECR

%type <action> statement statements empty_braces simple_statement if_statement
%type <action> loop_statement continue_statement break_statement switch_statement return_statement
%type <action> with_statement function_definition function_literal variable_list variable_declaration
%type <action> builtin_statement level call_expression method_call reference_value expression
%type <action> value_expression primary member_initializer optional_assignments assignment_list
%type <action> optional_expression constructor_path case_body
%type <exprlist> parameter_list member_initializer_list enumerated_object
%type <arguments> argument_list
%type <ref> reference
%type <switchcase> case_clause
%type <switchcases> case_list
%type <str> name
%type <intVal> url_method assignment_operator increment_operator asm_opcode

%destructor { std::free($$.cases); } <switchcases>
%destructor { std::free($$.items); } <arguments>

%%

program
    : %empty
        { *out = newBuffer(); }
    | { bf = newBuffer(); bc = newBuffer(); } elements
        {
            ActionBuffer *b = newBuffer();
            bufferWriteConstants(b);
            bufferConcat(b, bf);
            bufferConcat(b, bc);
            bf = bc = nullptr;
            *out = b;
        }
    ;

elements
    : element
    | elements element
    ;

element
    : statement { bufferConcat(bc, $1); }
    | function_definition { bufferConcat(bf, $1); }
    ;

statements
    : statement { $$ = $1; }
    | statements statement { $$ = joinCode($1, $2); }
    ;

empty_braces
    : '{' '}' { $$ = nullptr; }
    ;

statement
    : empty_braces { $$ = nullptr; }
    | '{' statements '}' { $$ = $2; }
    | ';' { $$ = nullptr; }
    | simple_statement ';' { $$ = $1; }
    | if_statement
    | loop_statement
    | continue_statement
    | break_statement
    | switch_statement
    | return_statement
    | with_statement
    ;

with_statement
    : WITH '(' expression ')' '{' statements '}'
        { $$ = $3; bufferWriteWith($$, $6); }
    ;

return_statement
    : RETURN ';'
        {
            checkContext(CTX_FUNCTION, "return outside function");
            $$ = newBuffer();
            bufferWriteUnwind($$, CTX_FUNCTION);
            bufferWriteNull($$);
            op($$, SWFACTION_Return);
        }
    | RETURN value_expression ';'
        {
            checkContext(CTX_FUNCTION, "return outside function");
            $$ = newBuffer();
            bufferWriteUnwind($$, CTX_FUNCTION);
            bufferConcat($$, $2);
            op($$, SWFACTION_Return);
        }
    ;

if_statement
    : IF '(' expression ')' statement ELSE statement
        {
            $$ = $3;
            bufferWriteBranch($$, SWFACTION_If, bufferLength($7) + 5);
            bufferConcat($$, $7);
            bufferWriteBranch($$, SWFACTION_Jump, bufferLength($5));
            bufferConcat($$, $5);
        }
    | IF '(' expression ')' statement %prec NOELSE
        {
            $$ = op($3, SWFACTION_Not);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5));
            bufferConcat($$, $5);
        }
    ;

/* A case ending in `break;` takes the break itself; this must come before
   break_statement, which would otherwise claim it. */
case_clause
    : CASE expression ':' statements BREAK ';'
        { $$.cond = $2; $$.action = $4; $$.condlen = $$.actlen = 0; $$.isbreak = 1; }
    | CASE expression ':' case_body
        { $$.cond = $2; $$.action = $4; $$.condlen = $$.actlen = 0; $$.isbreak = 0; }
    | DEFAULT ':' case_body
        { $$.cond = nullptr; $$.action = $3; $$.condlen = $$.actlen = 0; $$.isbreak = 0; }
    ;

/* A label without statements falls through to the next: case 1: case 2: ... */
case_body
    : %empty { $$ = nullptr; }
    | statements
    ;

case_list
    : %empty { $$.cases = nullptr; $$.count = 0; }
    | case_list case_clause
        {
            $$ = $1;
            if (($$.count & ($$.count - 1)) == 0)
                $$.cases = static_cast<SwitchCase *>(
                    std::realloc($$.cases, ($$.count ? 2 * $$.count : 1) * sizeof(SwitchCase)));
            $$.cases[$$.count++] = $2;
        }
    ;

switch_statement
    : SWITCH { addctx(CTX_SWITCH); } '(' expression ')' '{' case_list '}'
        {
            $$ = $4;
            bufferResolveSwitch($$, &$7);
            bufferResolveBreaks($$);
            op($$, SWFACTION_Pop);
            delctx(CTX_SWITCH);
        }
    ;

function_init
    : FUNCTION { addctx(CTX_FUNCTION); }
    ;

parameter_list
    : %empty { $$.buffer = nullptr; $$.count = 0; }
    | name
        {
            $$.buffer = newBuffer();
            bufferWriteHardString($$.buffer, $1, static_cast<int>(std::strlen($1)) + 1);
            $$.count = 1;
        }
    | parameter_list ',' name
        {
            $$.buffer = orNew($1.buffer);
            bufferWriteHardString($$.buffer, $3, static_cast<int>(std::strlen($3)) + 1);
            $$.count = $1.count + 1;
        }
    ;

function_definition
    : function_init name '(' parameter_list ')' statement
        {
            $$ = bufferDefineFunction($2, $4.buffer, $4.count, $6);
            delctx(CTX_FUNCTION);
        }
    ;

function_literal
    : function_init '(' parameter_list ')' statement
        {
            $$ = bufferDefineFunction("", $3.buffer, $3.count, $5);
            delctx(CTX_FUNCTION);
        }
    ;

while_init
    : WHILE { addctx(CTX_LOOP); }
    ;

do_init
    : DO { addctx(CTX_LOOP); }
    ;

for_init
    : %empty { addctx(CTX_LOOP); }
    ;

forin_init
    : %empty { addctx(CTX_FOR_IN); }
    ;

loop_statement
    : while_init '(' expression ')' statement
        {
            $$ = op($3, SWFACTION_Not);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5) + 5);
            bufferConcat($$, $5);
            bufferWriteBranch($$, SWFACTION_Jump, -(bufferLength($$) + 5));
            bufferResolveJumps($$, 0);
            delctx(CTX_LOOP);
        }
    | do_init statement WHILE '(' expression ')'
        {
            $$ = orNew($2);
            const int cond = bufferLength($$);
            bufferConcat($$, $5);
            bufferWriteBranch($$, SWFACTION_If, -(bufferLength($$) + 5));
            bufferResolveJumps($$, cond);
            delctx(CTX_LOOP);
        }
    | FOR '(' optional_assignments ';' optional_expression ';' optional_assignments ')' for_init statement
        {
            $$ = orNew($3);
            if ($7)
                bufferWriteBranch($$, SWFACTION_Jump, bufferLength($7));
            ActionBuffer *loop = orNew($7);
            if ($5) {
                bufferConcat(loop, $5);
                op(loop, SWFACTION_Not);
                bufferWriteBranch(loop, SWFACTION_If, bufferLength($10) + 5);
            }
            bufferConcat(loop, $10);
            bufferWriteBranch(loop, SWFACTION_Jump, -(bufferLength(loop) + 5));
            bufferResolveJumps(loop, 0);
            bufferConcat($$, loop);
            delctx(CTX_LOOP);
        }
    | FOR '(' name IN enumerated_object ')' forin_init statement
        {
            $$ = forIn($5, $3, $8, SWFACTION_SetVariable);
            delctx(CTX_FOR_IN);
        }
    | FOR '(' VAR name IN enumerated_object ')' forin_init statement
        {
            $$ = forIn($6, $4, $9, SWFACTION_DefineLocal);
            delctx(CTX_FOR_IN);
        }
    ;

optional_assignments
    : %empty { $$ = nullptr; }
    | assignment_list
    ;

assignment_list
    : simple_statement
    | assignment_list ',' simple_statement { $$ = joinCode($1, $3); }
    ;

optional_expression
    : %empty { $$ = nullptr; }
    | expression
    ;

continue_statement
    : CONTINUE ';'
        {
            checkContext(CTX_CONTINUE, "continue outside loop");
            $$ = newBuffer();
            bufferWriteUnwind($$, CTX_CONTINUE);
            bufferWriteContinue($$);
        }
    ;

break_statement
    : BREAK ';'
        {
            checkContext(CTX_BREAK, "break outside switch / loop");
            $$ = newBuffer();
            bufferWriteUnwind($$, CTX_BREAK);
            bufferWriteBreak($$);
        }
    ;

simple_statement
    : ASM '{' { asmBuffer = newBuffer(); asmBegin(asmBuffer); } instruction_list '}'
        {
            asmEnd(asmBuffer);
            $$ = asmBuffer;
            asmBuffer = nullptr;
        }
    | VAR variable_list { $$ = $2; }
    | builtin_statement
    | call_expression { $$ = op($1, SWFACTION_Pop); }
    | method_call { $$ = op($1, SWFACTION_Pop); }
    | reference '=' value_expression { $$ = assignStatement($1, $3); }
    | reference assignment_operator expression { $$ = updateStatement($1, $2, $3); }
    | increment_operator reference { $$ = updateStatement($2, $1, nullptr); }
    | reference increment_operator { $$ = updateStatement($1, $2, nullptr); }
    ;

variable_list
    : variable_declaration
    | variable_list ',' variable_declaration { $$ = joinCode($1, $3); }
    ;

variable_declaration
    : name '=' value_expression
        {
            $$ = newBuffer();
            pushString($$, $1);
            bufferConcat($$, $3);
            op($$, SWFACTION_DefineLocal);
        }
    | name
        {
            $$ = newBuffer();
            pushString($$, $1);
            op($$, SWFACTION_DefineLocal2);
        }
    ;

/* `level` must come before the primaries: a bare number there names a level. */
level
    : INTEGER
        {
            char text[32];
            std::snprintf(text, sizeof text, "_level%d", $1);
            $$ = newBuffer();
            pushString($$, text);
        }
    | expression
        {
            $$ = newBuffer();
            pushString($$, "_level");
            bufferConcat($$, $1);
            op($$, SWFACTION_StringAdd);
        }
    ;

url_method
    : %empty { $$ = 0; }
    | ',' STRING { $$ = std::strcmp($2, "GET") == 0 ? 1 : std::strcmp($2, "POST") == 0 ? 2 : 0; }
    ;

builtin_statement
    : DELETE IDENTIFIER
        { $$ = newBuffer(); pushString($$, $2); op($$, SWFACTION_Delete2); }
    | DELETE reference_value '.' IDENTIFIER
        { $$ = $2; pushString($$, $4); op($$, SWFACTION_Delete); }
    | DELETE reference_value '[' expression ']'
        { $$ = binary($2, $4, SWFACTION_Delete); }
    | TRACE '(' value_expression ')'
        { $$ = op($3, SWFACTION_Trace); }
    | GETURL '(' expression ',' expression url_method ')'
        { $$ = $3; bufferConcat($$, $5); getUrl2($$, $6); }
    | LOADVARIABLES '(' expression ',' expression url_method ')'
        { $$ = $3; bufferConcat($$, $5); getUrl2($$, $6 + 0xC0); }
    | LOADVARIABLESNUM '(' expression ',' level url_method ')'
        { $$ = $3; bufferConcat($$, $5); getUrl2($$, $6 + 0x80); }
    | LOADMOVIE '(' expression ',' expression url_method ')'
        { $$ = $3; bufferConcat($$, $5); getUrl2($$, $6 + 0x40); }
    | LOADMOVIENUM '(' expression ',' level url_method ')'
        { $$ = $3; bufferConcat($$, $5); getUrl2($$, $6); }
    | CALLFRAME '(' expression ')'
        { $$ = op($3, SWFACTION_Call); bufferWriteS16($$, 0); }
    | DUPLICATEMOVIECLIP '(' expression ',' expression ',' expression ')'
        {
            $$ = $3;
            bufferConcat($$, $5);
            bufferConcat($$, $7);
            bufferWriteInt($$, 16384);
            op($$, SWFACTION_Add);
            op($$, SWFACTION_CloneSprite);
        }
    | REMOVEMOVIECLIP '(' expression ')'
        { $$ = op($3, SWFACTION_RemoveSprite); }
    | GETURL1 '(' STRING ',' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_GetUrl, $3, $5); }
    | NEXTFRAME '(' ')' { $$ = op(newBuffer(), SWFACTION_NextFrame); }
    | PREVFRAME '(' ')' { $$ = op(newBuffer(), SWFACTION_PreviousFrame); }
    | PLAY '(' ')' { $$ = op(newBuffer(), SWFACTION_Play); }
    | STOP '(' ')' { $$ = op(newBuffer(), SWFACTION_Stop); }
    | STOPSOUNDS '(' ')' { $$ = op(newBuffer(), SWFACTION_StopSounds); }
    | TOGGLEQUALITY '(' ')' { $$ = op(newBuffer(), SWFACTION_ToggleQuality); }
    | GOTOFRAME '(' INTEGER ')'
        { $$ = newBuffer(); bufferWriteGotoFrame($$, $3); }
    | GOTOFRAME '(' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_GotoLabel, $3, nullptr); }
    | GOTOFRAME '(' expression ')'
        {
            $$ = op($3, SWFACTION_GotoFrame2);
            bufferWriteS16($$, 1);
            bufferWriteU8($$, 0);
        }
    | SETTARGET '(' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_SetTarget, $3, nullptr); }
    | SETTARGET '(' expression ')'
        { $$ = op($3, SWFACTION_SetTarget2); }
    ;

name
    : IDENTIFIER
    | NEW { $$ = kw("new"); }
    | DELETE { $$ = kw("delete"); }
    | RANDOM { $$ = kw("random"); }
    | GETTIMER { $$ = kw("getTimer"); }
    | LENGTH { $$ = kw("length"); }
    | CONCAT { $$ = kw("concat"); }
    | SUBSTR { $$ = kw("substr"); }
    | TRACE { $$ = kw("trace"); }
    | INT { $$ = kw("int"); }
    | ORD { $$ = kw("ord"); }
    | CHR { $$ = kw("chr"); }
    | GETURL { $$ = kw("getURL"); }
    | GETURL1 { $$ = kw("getURL1"); }
    | NEXTFRAME { $$ = kw("nextFrame"); }
    | PREVFRAME { $$ = kw("prevFrame"); }
    | PLAY { $$ = kw("play"); }
    | STOP { $$ = kw("stop"); }
    | TOGGLEQUALITY { $$ = kw("toggleQuality"); }
    | STOPSOUNDS { $$ = kw("stopSounds"); }
    | TYPEOF { $$ = kw("typeof"); }
    | INSTANCEOF { $$ = kw("instanceof"); }
    | DUPLICATEMOVIECLIP { $$ = kw("duplicateMovieClip"); }
    | REMOVEMOVIECLIP { $$ = kw("removeMovieClip"); }
    | LOADVARIABLES { $$ = kw("loadVariables"); }
    | LOADMOVIE { $$ = kw("loadMovie"); }
    ;

/* For-in objects: a plain name is enumerated by name (count 1), anything
   else by value (count 0). */
enumerated_object
    : reference
        {
            if (!$1.obj) {
                $$.buffer = $1.ident;
                $$.count = 1;
            } else {
                $$.buffer = refValue($1);
                $$.count = 0;
            }
        }
    | call_expression { $$.buffer = $1; $$.count = 0; }
    | method_call { $$.buffer = $1; $$.count = 0; }
    ;

reference
    : name
        {
            $$.obj = nullptr;
            $$.ident = newBuffer();
            pushString($$.ident, $1);
            $$.memexpr = nullptr;
        }
    | reference_value '.' name
        {
            $$.obj = $1;
            $$.ident = newBuffer();
            pushString($$.ident, $3);
            $$.memexpr = nullptr;
        }
    | reference_value '[' expression ']'
        {
            $$.obj = $1;
            $$.ident = nullptr;
            $$.memexpr = $3;
        }
    ;

/* A string and a parenthesised expression are values whose members can be
   read and called: "a|b".split("|"), (a + b).length, (new Date()).getDay(). */
reference_value
    : reference %prec LOWEST { $$ = refValue($1); }
    | call_expression
    | method_call
    | '(' value_expression ')' { $$ = $2; }
    | STRING { $$ = newBuffer(); pushString($$, $1); }
    ;

argument_list
    : %empty { $$.items = nullptr; $$.count = 0; }
    | value_expression { $$.items = nullptr; $$.count = 0; addArgument($$, $1); }
    | argument_list ',' value_expression { $$ = $1; addArgument($$, $3); }
    ;

call_expression
    : IDENTIFIER '(' argument_list ')'
        {
            $$ = builtinFunction($1, $3);
            if (!$$) {
                $$ = argumentCode($3);
                bufferWriteInt($$, $3.count);
                pushString($$, $1);
                op($$, SWFACTION_CallFunction);
            }
        }
    | EVAL '(' expression ')' { $$ = op($3, SWFACTION_GetVariable); }
    | GETTIMER '(' ')' { $$ = op(newBuffer(), SWFACTION_GetTime); }
    | RANDOM '(' expression ')' { $$ = op($3, SWFACTION_RandomNumber); }
    | LENGTH '(' value_expression ')' { $$ = op($3, SWFACTION_StringLength); }
    | INT '(' expression ')' { $$ = op($3, SWFACTION_ToInteger); }
    | ORD '(' expression ')' { $$ = op($3, SWFACTION_CharToAscii); }
    | CHR '(' expression ')' { $$ = op($3, SWFACTION_AsciiToChar); }
    | TYPEOF '(' value_expression ')' { $$ = op($3, SWFACTION_TypeOf); }
    | CONCAT '(' expression ',' expression ')' { $$ = binary($3, $5, SWFACTION_StringAdd); }
    ;

method_call
    : reference_value '.' name '(' argument_list ')'
        {
            $$ = argumentCode($5);
            bufferWriteInt($$, $5.count);
            bufferConcat($$, $1);
            pushString($$, $3);
            op($$, SWFACTION_CallMethod);
        }
    | reference_value '[' expression ']' '(' argument_list ')'
        {
            $$ = argumentCode($6);
            bufferWriteInt($$, $6.count);
            bufferConcat($$, $1);
            bufferConcat($$, $3);
            op($$, SWFACTION_CallMethod);
        }
    ;

assignment_operator
    : ADDEQ { $$ = SWFACTION_Add2; }
    | SUBEQ { $$ = SWFACTION_Subtract; }
    | MULEQ { $$ = SWFACTION_Multiply; }
    | DIVEQ { $$ = SWFACTION_Divide; }
    | MODEQ { $$ = SWFACTION_Modulo; }
    | XOREQ { $$ = SWFACTION_BitXor; }
    | ANDEQ { $$ = SWFACTION_BitAnd; }
    | OREQ { $$ = SWFACTION_BitOr; }
    | SHLEQ { $$ = SWFACTION_BitLShift; }
    | SHREQ { $$ = SWFACTION_BitRShift; }
    | SHR2EQ { $$ = SWFACTION_BitURShift; }
    ;

increment_operator
    : INCR { $$ = SWFACTION_Increment; }
    | DECR { $$ = SWFACTION_Decrement; }
    ;

value_expression
    : expression %prec LOWEST
    | NEW name
        {
            $$ = newBuffer();
            bufferWriteInt($$, 0);
            pushString($$, $2);
            op($$, SWFACTION_NewObject);
        }
    | NEW name '(' argument_list ')'
        {
            $$ = argumentCode($4);
            bufferWriteInt($$, $4.count);
            pushString($$, $2);
            op($$, SWFACTION_NewObject);
        }
    | NEW constructor_path '.' name
        {
            $$ = newBuffer();
            bufferWriteInt($$, 0);
            bufferConcat($$, $2);
            pushString($$, $4);
            op($$, SWFACTION_NewMethod);
        }
    | NEW constructor_path '.' name '(' argument_list ')'
        {
            $$ = argumentCode($6);
            bufferWriteInt($$, $6.count);
            bufferConcat($$, $2);
            pushString($$, $4);
            op($$, SWFACTION_NewMethod);
        }
    | '[' argument_list ']'
        {
            $$ = argumentCode($2);
            bufferWriteInt($$, $2.count);
            op($$, SWFACTION_InitArray);
        }
    | empty_braces
        {
            $$ = newBuffer();
            bufferWriteInt($$, 0);
            op($$, SWFACTION_Makehash);
        }
    | '{' member_initializer_list '}'
        {
            $$ = $2.buffer;
            bufferWriteInt($$, $2.count);
            op($$, SWFACTION_Makehash);
        }
    ;

/* The object that holds a class: new a.b.C(...) constructs a.b's member C. */
constructor_path
    : name
        {
            $$ = newBuffer();
            pushString($$, $1);
            op($$, SWFACTION_GetVariable);
        }
    | constructor_path '.' name
        {
            $$ = $1;
            pushString($$, $3);
            op($$, SWFACTION_GetMember);
        }
    ;

member_initializer_list
    : member_initializer { $$.buffer = $1; $$.count = 1; }
    | member_initializer_list ',' member_initializer
        {
            $$.buffer = $1.buffer;
            bufferConcat($$.buffer, $3);
            $$.count = $1.count + 1;
        }
    ;

member_initializer
    : name ':' value_expression
        {
            $$ = newBuffer();
            pushString($$, $1);
            bufferConcat($$, $3);
        }
    ;

/* `- number` is a negative literal: this must come before the general
   prefix minus and the plain literals. */
primary
    : '-' INTEGER
        {
            // -0 is the double minus zero (1 / -0 is -Infinity).
            $$ = newBuffer();
            if ($2)
                bufferWriteInt($$, -$2);
            else
                bufferWriteDouble($$, -0.0);
        }
    | '-' DOUBLE { $$ = newBuffer(); bufferWriteDouble($$, -$2); }
    | function_literal
    | reference_value %prec LOWEST
    | INTEGER { $$ = newBuffer(); bufferWriteInt($$, $1); }
    | DOUBLE { $$ = newBuffer(); bufferWriteDouble($$, $1); }
    | BOOLEAN { $$ = newBuffer(); bufferWriteBoolean($$, $1); }
    | NULLVAL { $$ = newBuffer(); bufferWriteNull($$); }
    | increment_operator reference { $$ = prefixExpression($1, $2); }
    | reference increment_operator { $$ = postfixExpression($1, $2); }
    ;

expression
    : primary
    | '-' expression %prec UMINUS
        { $$ = $2; bufferWriteInt($$, -1); op($$, SWFACTION_Multiply); }
    | '~' expression %prec UMINUS
        { $$ = $2; bufferWriteInt($$, -1); op($$, SWFACTION_BitXor); }
    | '!' expression
        { $$ = op($2, SWFACTION_Not); }
    | expression LOR expression
        {
            $$ = op($1, SWFACTION_PushDuplicate);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($3) + 1);
            op($$, SWFACTION_Pop);
            bufferConcat($$, $3);
            branchTarget($$);
        }
    | expression LAN expression
        {
            $$ = op($1, SWFACTION_PushDuplicate);
            op($$, SWFACTION_Not);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($3) + 1);
            op($$, SWFACTION_Pop);
            bufferConcat($$, $3);
            branchTarget($$);
        }
    | expression '*' expression { $$ = binary($1, $3, SWFACTION_Multiply); }
    | expression '/' expression { $$ = binary($1, $3, SWFACTION_Divide); }
    | expression '%' expression { $$ = binary($1, $3, SWFACTION_Modulo); }
    | expression '+' expression { $$ = binary($1, $3, SWFACTION_Add2); }
    | expression '-' expression { $$ = binary($1, $3, SWFACTION_Subtract); }
    | expression '&' expression { $$ = binary($1, $3, SWFACTION_BitAnd); }
    | expression '|' expression { $$ = binary($1, $3, SWFACTION_BitOr); }
    | expression '^' expression { $$ = binary($1, $3, SWFACTION_BitXor); }
    | expression SHL expression { $$ = binary($1, $3, SWFACTION_BitLShift); }
    | expression SHR expression { $$ = binary($1, $3, SWFACTION_BitRShift); }
    | expression SHR2 expression { $$ = binary($1, $3, SWFACTION_BitURShift); }
    | expression '<' expression { $$ = binary($1, $3, SWFACTION_Less2); }
    | expression '>' expression { $$ = binary($3, $1, SWFACTION_Less2); }
    | expression LE expression
        { $$ = binary($3, $1, SWFACTION_Less2); op($$, SWFACTION_Not); }
    | expression GE expression
        { $$ = binary($1, $3, SWFACTION_Less2); op($$, SWFACTION_Not); }
    | expression EQ expression { $$ = binary($1, $3, SWFACTION_Equals2); }
    | expression NE expression
        { $$ = binary($1, $3, SWFACTION_Equals2); op($$, SWFACTION_Not); }
    | expression SEQ expression { $$ = binary($1, $3, SWFACTION_StrictEquals); }
    | expression SNE expression
        { $$ = binary($1, $3, SWFACTION_StrictEquals); op($$, SWFACTION_Not); }
    | expression '?' expression ':' expression
        {
            $$ = $1;
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5) + 5);
            bufferConcat($$, $5);
            bufferWriteBranch($$, SWFACTION_Jump, bufferLength($3));
            bufferConcat($$, $3);
            branchTarget($$);
        }
    | expression INSTANCEOF reference_value { $$ = binary($1, $3, SWFACTION_InstanceOf); }
    | reference '=' value_expression { $$ = assignExpression($1, $3); }
    ;

/* Inline assembler. */

instruction_list
    : instruction
    | instruction_list instruction
    ;

instruction
    : PUSH
        {
            $<intVal>$ = bufferLength(asmBuffer);
            bufferWriteOp(asmBuffer, SWFACTION_Push);
            bufferWriteS16(asmBuffer, 0);
        }
      push_item_list
        {
            const int at = $<intVal>2;
            const int n = bufferLength(asmBuffer) - at - 3;
            if (n > 0xffff)
                compileError("push of %d bytes is too long", n);
            asmBuffer->buffer[at + 1] = static_cast<unsigned char>(n & 0xff);
            asmBuffer->buffer[at + 2] = static_cast<unsigned char>((n >> 8) & 0xff);
        }
    | SETREGISTER REGISTER { bufferWriteSetRegister(asmBuffer, registerNumber($2)); }
    | BRANCHALWAYS { bufferWriteOp(asmBuffer, SWFACTION_Jump); bufferWriteS16(asmBuffer, 2); } label_ref
    | BRANCHIFTRUE { bufferWriteOp(asmBuffer, SWFACTION_If); bufferWriteS16(asmBuffer, 2); } label_ref
    | STRING ':' { asmDefineLabel(asmBuffer, $1); }
    | IDENTIFIER ':' { asmDefineLabel(asmBuffer, $1); }
    | WITH
        {
            $<intVal>$ = bufferLength(asmBuffer);
            bufferWriteOp(asmBuffer, SWFACTION_With);
            bufferWriteS16(asmBuffer, 2);
            bufferWriteS16(asmBuffer, 0);
        }
      instruction_list END
        {
            const int at = $<intVal>2;
            const int n = bufferLength(asmBuffer) - at - 5;
            if (n > 0xffff)
                compileError("with block of %d bytes is too long", n);
            asmBuffer->buffer[at + 3] = static_cast<unsigned char>(n & 0xff);
            asmBuffer->buffer[at + 4] = static_cast<unsigned char>((n >> 8) & 0xff);
        }
    | asm_opcode { bufferWriteOp(asmBuffer, $1); }
    ;

label_ref
    : STRING { bufferBranchTarget(asmBuffer, $1); }
    | IDENTIFIER { bufferBranchTarget(asmBuffer, $1); }
    ;

asm_opcode
    : CALLFUNCTION { $$ = SWFACTION_CallFunction; }
    | RETURN { $$ = SWFACTION_Return; }
    | CALLMETHOD { $$ = SWFACTION_CallMethod; }
    | AND { $$ = SWFACTION_BitAnd; }
    | OR { $$ = SWFACTION_BitOr; }
    | XOR { $$ = SWFACTION_BitXor; }
    | MODULO { $$ = SWFACTION_Modulo; }
    | ADD { $$ = SWFACTION_Add2; }
    | LESSTHAN { $$ = SWFACTION_Less2; }
    | EQUALS { $$ = SWFACTION_Equals2; }
    | INC { $$ = SWFACTION_Increment; }
    | DEC { $$ = SWFACTION_Decrement; }
    | TYPEOF { $$ = SWFACTION_TypeOf; }
    | INSTANCEOF { $$ = SWFACTION_InstanceOf; }
    | ENUMERATE { $$ = SWFACTION_Enumerate; }
    | DELETE { $$ = SWFACTION_Delete2; }
    | NEW { $$ = SWFACTION_NewObject; }
    | INITARRAY { $$ = SWFACTION_InitArray; }
    | INITOBJECT { $$ = SWFACTION_Makehash; }
    | GETMEMBER { $$ = SWFACTION_GetMember; }
    | SETMEMBER { $$ = SWFACTION_SetMember; }
    | SHIFTLEFT { $$ = SWFACTION_BitLShift; }
    | SHIFTRIGHT { $$ = SWFACTION_BitRShift; }
    | SHIFTRIGHT2 { $$ = SWFACTION_BitURShift; }
    | VAR { $$ = SWFACTION_DefineLocal2; }
    | VAREQUALS { $$ = SWFACTION_DefineLocal; }
    | OLDADD { $$ = SWFACTION_Add; }
    | SUBTRACT { $$ = SWFACTION_Subtract; }
    | MULTIPLY { $$ = SWFACTION_Multiply; }
    | DIVIDE { $$ = SWFACTION_Divide; }
    | OLDEQUALS { $$ = SWFACTION_Equals; }
    | OLDLESSTHAN { $$ = SWFACTION_Less; }
    | LOGICALAND { $$ = SWFACTION_And; }
    | LOGICALOR { $$ = SWFACTION_Or; }
    | NOT { $$ = SWFACTION_Not; }
    | STRINGEQ { $$ = SWFACTION_StringEquals; }
    | STRINGLENGTH { $$ = SWFACTION_StringLength; }
    | SUBSTRING { $$ = SWFACTION_StringExtract; }
    | INT { $$ = SWFACTION_ToInteger; }
    | DUP { $$ = SWFACTION_PushDuplicate; }
    | SWAP { $$ = SWFACTION_StackSwap; }
    | POP { $$ = SWFACTION_Pop; }
    | GETVARIABLE { $$ = SWFACTION_GetVariable; }
    | SETVARIABLE { $$ = SWFACTION_SetVariable; }
    | SETTARGETEXPRESSION { $$ = SWFACTION_SetTarget2; }
    | CONCAT { $$ = SWFACTION_StringAdd; }
    | DUPLICATEMOVIECLIP { $$ = SWFACTION_CloneSprite; }
    | REMOVEMOVIECLIP { $$ = SWFACTION_RemoveSprite; }
    | TRACE { $$ = SWFACTION_Trace; }
    | STRINGLESSTHAN { $$ = SWFACTION_StringLess; }
    | RANDOM { $$ = SWFACTION_RandomNumber; }
    | MBLENGTH { $$ = SWFACTION_MBStringLength; }
    | ORD { $$ = SWFACTION_CharToAscii; }
    | CHR { $$ = SWFACTION_AsciiToChar; }
    | GETTIMER { $$ = SWFACTION_GetTime; }
    | MBSUBSTRING { $$ = SWFACTION_MBStringExtract; }
    | MBORD { $$ = SWFACTION_MBCharToAscii; }
    | MBCHR { $$ = SWFACTION_MBAsciiToChar; }
    ;

push_item_list
    : push_item
    | push_item_list ',' push_item
    ;

push_item
    : STRING { asmPushString($1); }
    | INTEGER { bufferWriteIntItem(asmBuffer, $1); }
    | DOUBLE { bufferWriteDoubleItem(asmBuffer, $1); }
    | BOOLEAN { bufferWriteU8(asmBuffer, PUSH_BOOLEAN); bufferWriteU8(asmBuffer, $1 ? 1 : 0); }
    | NULLVAL { bufferWriteU8(asmBuffer, PUSH_NULL); }
    | REGISTER { bufferWriteU8(asmBuffer, PUSH_REGISTER); bufferWriteU8(asmBuffer, registerNumber($1)); }
    ;

%%
