/* Grammar of the version-4 dialect: every value is pushed as text, variables
   are read and written by name and clip properties by number.

   Known conflicts, all resolved as intended: a bare identifier used as a
   value is a variable (not a target path); gotoFrame, setTarget, callFrame,
   tellTarget and frameLoaded with a lone literal take their literal forms;
   a target followed by ':' names a variable on it. */

%code requires {
#include "action/compile.h"
}

%{
#include <cerrno>
#include <cstdlib>
#include <cstring>

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%code {
int swf4lex();
static void swf4error(ActionBuffer **, const char *msg)
{
    swf4error(msg);
}

static int pushString(ActionBuffer *b, const char *s)
{
    return bufferWriteString(b, s, static_cast<int>(std::strlen(s)) + 1);
}

static ActionBuffer *pushText(const char *s)
{
    ActionBuffer *b = newBuffer();
    pushString(b, s);
    return b;
}

static ActionBuffer *orNew(ActionBuffer *b)
{
    return b ? b : newBuffer();
}

static ActionBuffer *joinCode(ActionBuffer *a, ActionBuffer *b)
{
    if (!a)
        return b;
    bufferConcat(a, b);
    return a;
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

static long frameNumber(const char *text)
{
    errno = 0;
    long frame = std::strtol(text, nullptr, 10);
    if (errno)
        frame = -1;
    return frame;
}

static ActionBuffer *waitForFrame(const char *text)
{
    long frame = frameNumber(text);
    if (frame < 0 || frame > 0xffff) {
        compileError("frame number %s does not fit in 16 bits", text);
        frame = 0;
    }
    ActionBuffer *b = newBuffer();
    bufferWriteOp(b, SWFACTION_WaitForFrame);
    bufferWriteS16(b, 3);
    bufferWriteS16(b, static_cast<int>(frame));
    bufferWriteU8(b, 1);
    return b;
}

static ActionBuffer *waitForFrame2(ActionBuffer *b)
{
    bufferWriteOp(b, SWFACTION_WaitForFrame2);
    bufferWriteS16(b, 1);
    bufferWriteU8(b, 1);
    return b;
}

static ActionBuffer *getUrl2(ActionBuffer *url, ActionBuffer *target, int method)
{
    bufferConcat(url, target);
    bufferWriteOp(url, SWFACTION_GetUrl2);
    bufferWriteS16(url, 1);
    bufferWriteU8(url, method);
    return url;
}

static ActionBuffer *gotoExpression(ActionBuffer *b, int play)
{
    bufferWriteOp(b, SWFACTION_GotoFrame2);
    bufferWriteS16(b, 1);
    bufferWriteU8(b, play);
    return b;
}

// Frame test then: loaded -> `loaded`, else -> `otherwise`.
static ActionBuffer *frameLoadedElse(ActionBuffer *test, ActionBuffer *loaded, ActionBuffer *otherwise)
{
    bufferWriteBranch(test, SWFACTION_Jump, bufferLength(otherwise) + 5);
    bufferConcat(test, otherwise);
    bufferWriteBranch(test, SWFACTION_Jump, bufferLength(loaded));
    bufferConcat(test, loaded);
    return test;
}

static ActionBuffer *frameLoadedThen(ActionBuffer *test, ActionBuffer *loaded)
{
    bufferWriteBranch(test, SWFACTION_Jump, 5);
    bufferWriteBranch(test, SWFACTION_Jump, bufferLength(loaded));
    bufferConcat(test, loaded);
    return test;
}

static ActionBuffer *frameNotLoaded(ActionBuffer *test, ActionBuffer *body)
{
    bufferWriteBranch(test, SWFACTION_Jump, bufferLength(body));
    bufferConcat(test, body);
    return test;
}

// The lvalue's code twice, then `current op operand` stored back.
static ActionBuffer *updateVariable(ActionBuffer *lvalue, int code, ActionBuffer *operand)
{
    ActionBuffer *b = newBuffer();
    bufferWriteBuffer(b, lvalue);
    bufferConcat(b, lvalue);
    op(b, SWFACTION_GetVariable);
    bufferConcat(b, operand ? operand : pushText("1"));
    op(b, code);
    return op(b, SWFACTION_SetVariable);
}

// target, property number as float, target, property number, GetProperty:
// the start of every property update.
static ActionBuffer *propertyUpdateStart(char *target, char *property)
{
    ActionBuffer *b = pushText(target);
    bufferWriteSetProperty(b, property);
    pushString(b, target);
    bufferWriteGetProperty(b, property);
    return op(b, SWFACTION_GetProperty);
}

static ActionBuffer *updateProperty(char *target, char *property, int code, ActionBuffer *operand)
{
    ActionBuffer *b = propertyUpdateStart(target, property);
    bufferConcat(b, operand ? operand : pushText("1"));
    op(b, code);
    return op(b, SWFACTION_SetProperty);
}

static ActionBuffer *loop(ActionBuffer *b, int continuePos)
{
    bufferWriteBranch(b, SWFACTION_Jump, -(bufferLength(b) + 5));
    bufferResolveJumps(b, continuePos);
    delctx(CTX_LOOP);
    return b;
}
}

%define api.prefix {swf4}
%define lr.type ielr
%parse-param {ActionBuffer **out}

%union {
    char *str;
    int intVal;
    ActionBuffer *action;
}

%token BREAK CONTINUE ELSE FOR IF WHILE DO VALUEOF RANDOM TIME LENGTH INT CONCAT DUPLICATECLIP REMOVECLIP
%token TRACE STARTDRAG STOPDRAG ORD CHR CALLFRAME GETURL GETURL1 LOADMOVIE LOADVARIABLES SUBSTR GETPROPERTY
%token NEXTFRAME PREVFRAME PLAY STOP TOGGLEQUALITY STOPSOUNDS GOTOFRAME GOTOANDPLAY FRAMELOADED SETTARGET
%token TELLTARGET THIS
%token <str> NUMBER STRING IDENTIFIER PATH
%token <intVal> METHOD
%token INCR DECR LE GE EQ NE LAN LOR MEQ DEQ IEQ SEQ STREQ STRNE STRCMP DOTDOT

%nonassoc NOELSE
%nonassoc ELSE
%right '='
%right '?' ':'
%left LAN LOR
%left EQ NE STREQ STRNE
%left STRCMP '<' '>' LE GE
%left '&'
%left '+' '-'
%left '*' '/'
%right UMINUS '!'

%type <action> elements statement statements simple_statement if_statement loop_statement
%type <action> continue_statement break_statement builtin_statement builtin_function expression
%type <action> argument optional_expression optional_assignments assignment_list lvalue
%type <str> variable target
%type <intVal> assignment_operator

%%

program
    : %empty { *out = newBuffer(); }
    | elements { *out = orNew($1); }
    ;

elements
    : statement
    | elements statement { $$ = joinCode($1, $2); }
    ;

statements
    : %empty { $$ = nullptr; }
    | statements statement { $$ = joinCode($1, $2); }
    ;

statement
    : '{' statements '}' { $$ = $2; }
    | ';' { $$ = nullptr; }
    | simple_statement ';'
    | if_statement
    | loop_statement
    | continue_statement
    | break_statement
    | TELLTARGET '(' STRING ')' statement
        {
            $$ = newBuffer();
            bufferWriteStringRecord($$, SWFACTION_SetTarget, $3, nullptr);
            bufferConcat($$, $5);
            bufferWriteStringRecord($$, SWFACTION_SetTarget, "", nullptr);
        }
    | TELLTARGET '(' argument ')' statement
        {
            $$ = op($3, SWFACTION_SetTarget2);
            bufferConcat($$, $5);
            bufferWriteStringRecord($$, SWFACTION_SetTarget, "", nullptr);
        }
    ;

if_statement
    : IF '(' FRAMELOADED '(' NUMBER ')' ')' statement ELSE statement
        { $$ = frameLoadedElse(waitForFrame($5), $8, $10); }
    | IF '(' FRAMELOADED '(' NUMBER ')' ')' statement %prec NOELSE
        { $$ = frameLoadedThen(waitForFrame($5), $8); }
    | IF '(' '!' FRAMELOADED '(' NUMBER ')' ')' statement
        { $$ = frameNotLoaded(waitForFrame($6), $9); }
    | IF '(' FRAMELOADED '(' argument ')' ')' statement ELSE statement
        { $$ = frameLoadedElse(waitForFrame2($5), $8, $10); }
    | IF '(' FRAMELOADED '(' argument ')' ')' statement %prec NOELSE
        { $$ = frameLoadedThen(waitForFrame2($5), $8); }
    | IF '(' '!' FRAMELOADED '(' argument ')' ')' statement
        { $$ = frameNotLoaded(waitForFrame2($6), $9); }
    | IF '(' argument ')' statement ELSE statement
        {
            $$ = $3;
            bufferWriteBranch($$, SWFACTION_If, bufferLength($7) + 5);
            bufferConcat($$, $7);
            bufferWriteBranch($$, SWFACTION_Jump, bufferLength($5));
            bufferConcat($$, $5);
        }
    | IF '(' argument ')' statement %prec NOELSE
        {
            $$ = op($3, SWFACTION_Not);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5));
            bufferConcat($$, $5);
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

loop_statement
    : while_init '(' '!' FRAMELOADED '(' NUMBER ')' ')' statement
        {
            $$ = waitForFrame($6);
            bufferWriteBranch($$, SWFACTION_Jump, bufferLength($9) + 5);
            bufferConcat($$, $9);
            $$ = loop($$, 0);
        }
    | while_init '(' argument ')' statement
        {
            $$ = op($3, SWFACTION_Not);
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5) + 5);
            bufferConcat($$, $5);
            $$ = loop($$, 0);
        }
    | do_init statement WHILE '(' argument ')'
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
            ActionBuffer *body = newBuffer();
            if ($5) {
                bufferConcat(body, $5);
                op(body, SWFACTION_Not);
                bufferWriteBranch(body, SWFACTION_If, bufferLength($10) + bufferLength($7) + 5);
            }
            bufferConcat(body, $10);
            const int update = bufferLength(body);
            bufferConcat(body, $7);
            $$ = orNew($3);
            bufferConcat($$, loop(body, update));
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
    | argument
    ;

argument
    : expression
    ;

continue_statement
    : CONTINUE ';'
        {
            if (chkctx(CTX_CONTINUE) < 0)
                compileError("continue outside loop");
            $$ = newBuffer();
            bufferWriteContinue($$);
        }
    ;

break_statement
    : BREAK ';'
        {
            if (chkctx(CTX_BREAK) < 0)
                compileError("break outside loop");
            $$ = newBuffer();
            bufferWriteBreak($$);
        }
    ;

builtin_statement
    : STOPDRAG '(' ')' { $$ = op(newBuffer(), SWFACTION_EndDrag); }
    | CALLFRAME '(' variable ')'
        { $$ = op(pushText($3), SWFACTION_Call); bufferWriteS16($$, 0); }
    | CALLFRAME '(' STRING ')'
        { $$ = op(pushText($3), SWFACTION_Call); bufferWriteS16($$, 0); }
    | REMOVECLIP '(' argument ')' { $$ = op($3, SWFACTION_RemoveSprite); }
    | TRACE '(' argument ')' { $$ = op($3, SWFACTION_Trace); }
    | GETURL '(' argument ',' argument ')' { $$ = getUrl2($3, $5, 0); }
    | GETURL '(' argument ',' argument ',' METHOD ')' { $$ = getUrl2($3, $5, $7); }
    | GETURL1 '(' STRING ',' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_GetUrl, $3, $5); }
    | LOADMOVIE '(' argument ',' argument ')' { $$ = getUrl2($3, $5, 0x40); }
    | LOADMOVIE '(' argument ',' argument ',' METHOD ')' { $$ = getUrl2($3, $5, $7 | 0x40); }
    | LOADVARIABLES '(' argument ',' argument ')' { $$ = getUrl2($3, $5, 0x80); }
    | LOADVARIABLES '(' argument ',' argument ',' METHOD ')' { $$ = getUrl2($3, $5, $7 | 0x80); }
    | STARTDRAG '(' argument ',' argument ')'
        {
            $$ = pushText("0");
            bufferConcat($$, $5);
            bufferConcat($$, $3);
            op($$, SWFACTION_StartDrag);
        }
    | STARTDRAG '(' argument ',' argument ',' argument ',' argument ',' argument ',' argument ')'
        {
            // left, top, right, bottom
            $$ = $7;
            bufferConcat($$, $9);
            bufferConcat($$, $11);
            bufferConcat($$, $13);
            pushString($$, "1");
            bufferConcat($$, $5);
            bufferConcat($$, $3);
            op($$, SWFACTION_StartDrag);
        }
    | DUPLICATECLIP '(' argument ',' argument ',' argument ')'
        {
            $$ = $3;
            bufferConcat($$, $5);
            bufferConcat($$, $7);
            bufferWriteWTHITProperty($$);
            op($$, SWFACTION_Add);
            op($$, SWFACTION_CloneSprite);
        }
    | NEXTFRAME '(' ')' { $$ = op(newBuffer(), SWFACTION_NextFrame); }
    | PREVFRAME '(' ')' { $$ = op(newBuffer(), SWFACTION_PreviousFrame); }
    | PLAY '(' ')' { $$ = op(newBuffer(), SWFACTION_Play); }
    | STOP '(' ')' { $$ = op(newBuffer(), SWFACTION_Stop); }
    | TOGGLEQUALITY '(' ')' { $$ = op(newBuffer(), SWFACTION_ToggleQuality); }
    | STOPSOUNDS '(' ')' { $$ = op(newBuffer(), SWFACTION_StopSounds); }
    | GOTOFRAME '(' NUMBER ')' { $$ = newBuffer(); bufferWriteGotoFrame($$, frameNumber($3)); }
    | GOTOFRAME '(' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_GotoLabel, $3, nullptr); }
    | GOTOFRAME '(' argument ')' { $$ = gotoExpression($3, 0); }
    | GOTOANDPLAY '(' argument ')' { $$ = gotoExpression($3, 1); }
    | SETTARGET '(' STRING ')'
        { $$ = newBuffer(); bufferWriteStringRecord($$, SWFACTION_SetTarget, $3, nullptr); }
    | SETTARGET '(' argument ')' { $$ = op($3, SWFACTION_SetTarget2); }
    ;

builtin_function
    : VALUEOF '(' argument ')' { $$ = op($3, SWFACTION_GetVariable); }
    | TIME '(' ')' { $$ = op(newBuffer(), SWFACTION_GetTime); }
    | RANDOM '(' argument ')' { $$ = op($3, SWFACTION_RandomNumber); }
    | LENGTH '(' argument ')' { $$ = op($3, SWFACTION_StringLength); }
    | INT '(' argument ')' { $$ = op($3, SWFACTION_ToInteger); }
    | ORD '(' argument ')' { $$ = op($3, SWFACTION_CharToAscii); }
    | CHR '(' argument ')' { $$ = op($3, SWFACTION_AsciiToChar); }
    | CONCAT '(' argument ',' argument ')' { $$ = binary($3, $5, SWFACTION_StringAdd); }
    | SUBSTR '(' argument ',' argument ',' argument ')'
        {
            $$ = $3;
            bufferConcat($$, $5);
            bufferConcat($$, $7);
            op($$, SWFACTION_StringExtract);
        }
    | GETPROPERTY '(' argument ',' STRING ')'
        {
            $$ = $3;
            bufferWriteGetProperty($$, $5);
            op($$, SWFACTION_GetProperty);
        }
    ;

/* `variable` must come before `target`: a bare identifier is a variable. */
variable
    : IDENTIFIER
    | target ':' IDENTIFIER { $$ = stringConcat(stringConcat($1, compileStrdup(":")), $3); }
    ;

target
    : THIS { $$ = compileStrdup(""); }
    | '.' { $$ = compileStrdup(""); }
    | '/' { $$ = compileStrdup("/"); }
    | DOTDOT { $$ = compileStrdup(".."); }
    | IDENTIFIER
    | PATH
    ;

lvalue
    : variable { $$ = pushText($1); }
    | STRING { $$ = pushText($1); }
    | '(' expression ')' { $$ = $2; }
    ;

assignment_operator
    : MEQ { $$ = SWFACTION_Multiply; }
    | DEQ { $$ = SWFACTION_Divide; }
    | IEQ { $$ = SWFACTION_Add; }
    | SEQ { $$ = SWFACTION_Subtract; }
    ;

simple_statement
    : builtin_statement
    | lvalue INCR { $$ = updateVariable($1, SWFACTION_Add, nullptr); }
    | lvalue DECR { $$ = updateVariable($1, SWFACTION_Subtract, nullptr); }
    | INCR lvalue { $$ = updateVariable($2, SWFACTION_Add, nullptr); }
    | DECR lvalue { $$ = updateVariable($2, SWFACTION_Subtract, nullptr); }
    | INCR target '.' IDENTIFIER { $$ = updateProperty($2, $4, SWFACTION_Add, nullptr); }
    | DECR target '.' IDENTIFIER { $$ = updateProperty($2, $4, SWFACTION_Subtract, nullptr); }
    | lvalue '=' expression { $$ = binary($1, $3, SWFACTION_SetVariable); }
    | lvalue assignment_operator expression { $$ = updateVariable($1, $2, $3); }
    | target '.' IDENTIFIER '=' expression
        {
            $$ = pushText($1);
            bufferWriteSetProperty($$, $3);
            bufferConcat($$, $5);
            op($$, SWFACTION_SetProperty);
        }
    | target '.' IDENTIFIER assignment_operator expression { $$ = updateProperty($1, $3, $4, $5); }
    ;

expression
    : builtin_function
    | '(' expression ')' { $$ = $2; }
    | NUMBER { $$ = pushText($1); }
    | STRING { $$ = pushText($1); }
    | variable { $$ = op(pushText($1), SWFACTION_GetVariable); }
    | target { $$ = pushText($1); }
    | target '.' IDENTIFIER
        {
            $$ = pushText($1);
            bufferWriteGetProperty($$, $3);
            op($$, SWFACTION_GetProperty);
        }
    | INCR target '.' IDENTIFIER
        {
            $$ = pushText($2);
            bufferWriteGetProperty($$, $4);
            bufferConcat($$, updateProperty($2, $4, SWFACTION_Add, nullptr));
            op($$, SWFACTION_GetProperty);
        }
    | DECR target '.' IDENTIFIER
        {
            $$ = pushText($2);
            bufferWriteGetProperty($$, $4);
            bufferConcat($$, updateProperty($2, $4, SWFACTION_Subtract, nullptr));
            op($$, SWFACTION_GetProperty);
        }
    | INCR lvalue
        {
            $$ = op($2, SWFACTION_PushDuplicate);
            op($$, SWFACTION_PushDuplicate);
            op($$, SWFACTION_GetVariable);
            pushString($$, "1");
            op($$, SWFACTION_Add);
            op($$, SWFACTION_SetVariable);
            op($$, SWFACTION_GetVariable);
        }
    | DECR lvalue
        {
            $$ = op($2, SWFACTION_PushDuplicate);
            op($$, SWFACTION_PushDuplicate);
            op($$, SWFACTION_GetVariable);
            pushString($$, "1");
            op($$, SWFACTION_Subtract);
            op($$, SWFACTION_SetVariable);
            op($$, SWFACTION_GetVariable);
        }
    | '-' expression %prec UMINUS { $$ = $2; pushString($$, "-1"); op($$, SWFACTION_Multiply); }
    | '!' expression { $$ = op($2, SWFACTION_Not); }
    | expression '*' expression { $$ = binary($1, $3, SWFACTION_Multiply); }
    | expression '/' expression { $$ = binary($1, $3, SWFACTION_Divide); }
    | expression '+' expression { $$ = binary($1, $3, SWFACTION_Add); }
    | expression '-' expression { $$ = binary($1, $3, SWFACTION_Subtract); }
    | expression '&' expression { $$ = binary($1, $3, SWFACTION_StringAdd); }
    | expression '<' expression { $$ = binary($1, $3, SWFACTION_Less); }
    | expression '>' expression { $$ = binary($3, $1, SWFACTION_Less); }
    | expression LE expression
        { $$ = binary($3, $1, SWFACTION_Less); op($$, SWFACTION_Not); }
    | expression GE expression
        { $$ = binary($1, $3, SWFACTION_Less); op($$, SWFACTION_Not); }
    | expression EQ expression { $$ = binary($1, $3, SWFACTION_Equals); }
    | expression NE expression { $$ = binary($1, $3, SWFACTION_Equals); op($$, SWFACTION_Not); }
    | expression STREQ expression { $$ = binary($1, $3, SWFACTION_StringEquals); }
    | expression STRNE expression
        { $$ = binary($1, $3, SWFACTION_StringEquals); op($$, SWFACTION_Not); }
    | expression STRCMP expression { $$ = binary($1, $3, SWFACTION_StringLess); }
    | expression LAN expression { $$ = binary($1, $3, SWFACTION_And); }
    | expression LOR expression { $$ = binary($1, $3, SWFACTION_Or); }
    | expression '?' expression ':' expression
        {
            $$ = $1;
            bufferWriteBranch($$, SWFACTION_If, bufferLength($5) + 5);
            bufferConcat($$, $5);
            bufferWriteBranch($$, SWFACTION_Jump, bufferLength($3));
            bufferConcat($$, $3);
        }
    | lvalue '=' expression
        {
            // The value is stored under the lvalue's name and stays on the stack.
            $$ = op($1, SWFACTION_PushDuplicate);
            bufferConcat($$, $3);
            op($$, SWFACTION_SetVariable);
            op($$, SWFACTION_GetVariable);
        }
    ;

%%
