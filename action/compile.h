// Code generator shared by the two ActionScript grammars: growable action
// buffers with push merging, the constant pool, the stack of open control
// constructs, placeholder jumps, switch layout and the version-4 property
// tables. Everything here is process-wide: one compilation at a time.
#ifndef ACTION_COMPILE_H
#define ACTION_COMPILE_H

#include "action/actioncodes.h"
#include "action/jalaction.h"

#include <cstdint>

// Push value types.
enum {
    PUSH_STRING = 0,
    PUSH_FLOAT = 1,
    PUSH_NULL = 2,
    PUSH_UNDEFINED = 3,
    PUSH_REGISTER = 4,
    PUSH_BOOLEAN = 5,
    PUSH_DOUBLE = 6,
    PUSH_INT = 7,
    PUSH_CONSTANT = 8,
    PUSH_CONSTANT16 = 9,
};

// Kinds on the context stack.
enum {
    CTX_FUNCTION = 1,
    CTX_LOOP = 2,
    CTX_FOR_IN = 3,
    CTX_SWITCH = 4,
    CTX_BREAK = 5,
    CTX_CONTINUE = 6,
};

// A break or continue jump whose offset is filled in when its construct is
// complete; `at` is the position of the jump's 16-bit offset.
struct PendingJump {
    int32_t at;
    int32_t kind; // CTX_BREAK or CTX_CONTINUE
};

struct ActionBuffer {
    unsigned char *buffer;
    unsigned char *pos;
    int32_t buffersize;
    int32_t free;
    unsigned char *pushloc; // length field of the Push that may still grow
    PendingJump *jumps;     // unresolved break/continue jumps in this buffer
    int32_t njumps;
    int32_t maxjumps;
    ActionBuffer *prevLive; // every live buffer is on one list, so that a
    ActionBuffer *nextLive; // failed compilation can release them all
};

struct SwitchCase {
    ActionBuffer *cond; // null for default
    ActionBuffer *action;
    int32_t condlen;
    int32_t actlen;
    int32_t isbreak;
};

struct SwitchCaseList {
    SwitchCase *cases;
    int32_t count;
};

// --- buffers ---
ActionBuffer *newBuffer();
void destroyBuffer(ActionBuffer *b);
int bufferLength(const ActionBuffer *b);
void bufferCheckSize(ActionBuffer *b, int n);
int bufferWriteU8(ActionBuffer *b, int v);
int bufferWriteS16(ActionBuffer *b, int v);
int bufferWriteHardString(ActionBuffer *b, const char *s, int n);
int bufferWriteData(ActionBuffer *b, const unsigned char *p, int n);
int bufferWriteBuffer(ActionBuffer *dst, const ActionBuffer *src);
int bufferWriteOp(ActionBuffer *b, int op);
int bufferWritePushOp(ActionBuffer *b);
void bufferPatchPushLength(ActionBuffer *b, int n);
void bufferPatchLength(ActionBuffer *b, int n);
int bufferWriteDataAndPush(ActionBuffer *dst, const ActionBuffer *src);
int bufferConcat(ActionBuffer *dst, ActionBuffer *src);

// --- pushed values ---
int bufferWriteString(ActionBuffer *b, const char *s, int n);
// The name that b reads when it holds nothing but Push name, GetVariable (the
// code of a bare identifier), else null.
const char *bufferVariableName(const ActionBuffer *b);
int bufferWriteConstantString(ActionBuffer *b, const char *s, int n);
int bufferWriteInt(ActionBuffer *b, int i);
int bufferWriteDouble(ActionBuffer *b, double d);
int bufferWriteBoolean(ActionBuffer *b, int f);
int bufferWriteNull(ActionBuffer *b);
int bufferWriteUndefined(ActionBuffer *b);
int bufferWriteRegister(ActionBuffer *b, int r);
int bufferWriteSetRegister(ActionBuffer *b, int r);
// Raw value items (type byte and data) for hand-built Push records.
int bufferWriteIntItem(ActionBuffer *b, int i);
int bufferWriteDoubleItem(ActionBuffer *b, double d);

// --- records with operands, checked so that no 16-bit field wraps ---
// Jump or If with a 16-bit offset counted from the end of the record.
int bufferWriteBranch(ActionBuffer *b, int op, int offset);
// A record with a 16-bit operand length followed by `n` bytes from `p`.
int bufferWriteRecord(ActionBuffer *b, int op, const unsigned char *p, int n);
// A record whose operand is one or two NUL-terminated strings.
int bufferWriteStringRecord(ActionBuffer *b, int op, const char *s1, const char *s2);
// DefineFunction with the given name (may be "") and parameter names.
ActionBuffer *bufferDefineFunction(const char *name, ActionBuffer *params, int nparams, ActionBuffer *body);
// With record around `body`, appended to `b`.
void bufferWriteWith(ActionBuffer *b, ActionBuffer *body);
int bufferWriteGotoFrame(ActionBuffer *b, long frame);

// --- version-4 properties ---
int bufferWriteWTHITProperty(ActionBuffer *b);
int bufferWriteGetProperty(ActionBuffer *b, char *name);
int bufferWriteSetProperty(ActionBuffer *b, char *name);
const char *lookupGetProperty(char *name);
int lookupSetProperty(char *name);

// --- constant pool ---
int addConstant(const char *s);
int bufferWriteConstants(ActionBuffer *b);
void setUseConstants(int flag);

// --- control constructs ---
void addctx(int kind);
void delctx(int kind);
int chkctx(int kind);
// Writes what leaving the constructs on the context stack needs before a
// jump or return: a Pop for each switch value, and for each for-in loop the
// names Enumerate left on the stack down to its end marker.
// CTX_BREAK: the innermost loop or switch; CTX_CONTINUE: the switches inside
// the innermost loop; CTX_FUNCTION: everything inside the innermost function.
void bufferWriteUnwind(ActionBuffer *b, int kind);
// Break and continue placeholders.
int bufferWriteBreak(ActionBuffer *b);
int bufferWriteContinue(ActionBuffer *b);
// Resolves the placeholders of b: breaks to the end of b, continues to
// `continuePos` (an offset from the start of b; may be negative).
void bufferResolveJumps(ActionBuffer *b, int continuePos = 0);
void bufferResolveBreaks(ActionBuffer *b);
void bufferResolveSwitch(ActionBuffer *b, SwitchCaseList *list);

// --- strings owned by the current compilation ---
char *compileStrdup(const char *s);
char *compileStrndup(const char *s, int n);
char *stringConcat(char *a, char *b);
void lower(char *s);

// --- inline assembler labels ---
void asmBegin(ActionBuffer *b);
int bufferBranchTarget(ActionBuffer *b, const char *name);
void asmDefineLabel(ActionBuffer *b, const char *name);
void asmEnd(ActionBuffer *b);

// --- errors ---
// A compile error: reported at the current source position and fails the
// compilation, which still runs to the end of the source.
void compileError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void compileFail();
extern int compileFailed;
// The current scanner's position-reporting error routine.
extern void (*compileErrorAt)(const char *msg);

// Resets all process-wide compiler state; called at the start of every
// compilation and after it (releasing everything a failure left behind).
void compilerReset();
// Takes the result buffer off the live list (the caller keeps its bytes).
void bufferRelease(ActionBuffer *b);

extern int byteorder;
void checkByteOrder();

// Scanners and grammars.
void swf5ParseInit(const char *source, int debug);
int swf5parse(ActionBuffer **out);
void swf5error(const char *msg);
void swf5LexEnd();
void swf4ParseInit(const char *source, int debug);
int swf4parse(ActionBuffer **out);
void swf4error(const char *msg);
void swf4LexEnd();

#endif
