#ifndef SWF_ACTIONS_H
#define SWF_ACTIONS_H

// Action records: the byte code of DoAction, DoInitAction and button
// condition bodies, held as a doubly linked list. Lists are built action by
// action through the emitters, written into a tag and read back from one,
// branch offsets are patched, operand strings rewritten through a callback,
// a list dumped as text, and ActionScript 1/2 source compiled into a list.
//
// On the wire an action is a U8 code; codes 0x80 and above carry a U16
// operand length (little-endian) and that many operand bytes.

#include "swf/types.h"

#include <climits>

struct ActionRecord {
    U8 op;    // action code; 0 = End
    U16 len;  // operand length in bytes
    U8 *data; // operand: a heap buffer owned by the record, or tmp, or null
    ActionRecord *next;
    ActionRecord *prev;
    ActionRecord *parent; // the first record of the list (itself for the first)
    U8 tmp[8];            // inline storage for the emitters' short operands
};

// One known action: the first SWF version that has it, its name, its code
// and its operand format (one letter per operand field, "" for none).
struct ActionInfo {
    int version;
    const char *name;
    U8 op;
    const char *flags;
};
// One row for each action of SWF_ACTIONS (action/actioncodes.h), in its
// order. Row 0 is End; lookups by code search the rows after it.
extern const ActionInfo actions[94];

// ---------------------------------------------------------------------------
// Emitters. Each appends one record behind prev (null starts a new list) and
// returns it, so that every call takes the result of the one before.

// The common step: data, when given, is taken over as the operand (a
// jal_alloc'd buffer); null data with a nonzero len gives zeroed storage for
// the caller to fill (inline up to eight bytes).
ActionRecord *swf_AddActionTAG(ActionRecord *prev, U8 op, U8 *data, U16 len);

ActionRecord *action_GotoFrame(ActionRecord *prev, int frame);
ActionRecord *action_GetUrl(ActionRecord *prev, const char *url, const char *target);
ActionRecord *action_StoreRegister(ActionRecord *prev, int reg);
ActionRecord *action_WaitForFrame(ActionRecord *prev, int frame, int skip);
ActionRecord *action_SetTarget(ActionRecord *prev, const char *target);
ActionRecord *action_GotoLabel(ActionRecord *prev, const char *label);
ActionRecord *action_WaitForFrame2(ActionRecord *prev, int skip);
ActionRecord *action_Jump(ActionRecord *prev, int offset);
ActionRecord *action_GetUrl2(ActionRecord *prev, int method);
ActionRecord *action_If(ActionRecord *prev, int offset);
ActionRecord *action_GotoFrame2(ActionRecord *prev, int play);

ActionRecord *action_PushString(ActionRecord *prev, const char *s);
ActionRecord *action_PushFloat(ActionRecord *prev, float f);
ActionRecord *action_PushNULL(ActionRecord *prev);
ActionRecord *action_PushUndefined(ActionRecord *prev);
ActionRecord *action_PushRegister(ActionRecord *prev, int reg);
ActionRecord *action_PushBoolean(ActionRecord *prev, int b);
ActionRecord *action_PushDouble(ActionRecord *prev, double d);
ActionRecord *action_PushInt(ActionRecord *prev, int i);
ActionRecord *action_PushLookup(ActionRecord *prev, int index);
ActionRecord *action_PushLookup16(ActionRecord *prev, int index);

ActionRecord *action_End(ActionRecord *prev);
ActionRecord *action_NextFrame(ActionRecord *prev);
ActionRecord *action_PreviousFrame(ActionRecord *prev);
ActionRecord *action_Play(ActionRecord *prev);
ActionRecord *action_Stop(ActionRecord *prev);
ActionRecord *action_ToggleQuality(ActionRecord *prev);
ActionRecord *action_StopSounds(ActionRecord *prev);
ActionRecord *action_Add(ActionRecord *prev);
ActionRecord *action_Subtract(ActionRecord *prev);
ActionRecord *action_Multiply(ActionRecord *prev);
ActionRecord *action_Divide(ActionRecord *prev);
ActionRecord *action_Equals(ActionRecord *prev);
ActionRecord *action_Less(ActionRecord *prev);
ActionRecord *action_And(ActionRecord *prev);
ActionRecord *action_Or(ActionRecord *prev);
ActionRecord *action_Not(ActionRecord *prev);
ActionRecord *action_StringEquals(ActionRecord *prev);
ActionRecord *action_StringLength(ActionRecord *prev);
ActionRecord *action_StringExtract(ActionRecord *prev);
ActionRecord *action_Pop(ActionRecord *prev);
ActionRecord *action_ToInteger(ActionRecord *prev);
ActionRecord *action_GetVariable(ActionRecord *prev);
ActionRecord *action_SetVariable(ActionRecord *prev);
ActionRecord *action_SetTarget2(ActionRecord *prev);
ActionRecord *action_StringAdd(ActionRecord *prev);
ActionRecord *action_GetProperty(ActionRecord *prev);
ActionRecord *action_SetProperty(ActionRecord *prev);
ActionRecord *action_CloneSprite(ActionRecord *prev);
ActionRecord *action_RemoveSprite(ActionRecord *prev);
ActionRecord *action_Trace(ActionRecord *prev);
ActionRecord *action_StartDrag(ActionRecord *prev);
ActionRecord *action_EndDrag(ActionRecord *prev);
ActionRecord *action_StringLess(ActionRecord *prev);
ActionRecord *action_RandomNumber(ActionRecord *prev);
ActionRecord *action_MBStringLength(ActionRecord *prev);
ActionRecord *action_CharToAscii(ActionRecord *prev);
ActionRecord *action_AsciiToChar(ActionRecord *prev);
ActionRecord *action_GetTime(ActionRecord *prev);
ActionRecord *action_MBStringExtract(ActionRecord *prev);
ActionRecord *action_MBCharToAscii(ActionRecord *prev);
ActionRecord *action_MBAsciiToChar(ActionRecord *prev);
ActionRecord *action_Delete(ActionRecord *prev);
ActionRecord *action_Delete2(ActionRecord *prev);
ActionRecord *action_DefineLocal(ActionRecord *prev);
ActionRecord *action_CallFunction(ActionRecord *prev);
ActionRecord *action_Return(ActionRecord *prev);
ActionRecord *action_Modulo(ActionRecord *prev);
ActionRecord *action_NewObject(ActionRecord *prev);
ActionRecord *action_DefineLocal2(ActionRecord *prev);
ActionRecord *action_InitArray(ActionRecord *prev);
ActionRecord *action_Makehash(ActionRecord *prev);
ActionRecord *action_TypeOf(ActionRecord *prev);
ActionRecord *action_TargetPath(ActionRecord *prev);
ActionRecord *action_Enumerate(ActionRecord *prev);
ActionRecord *action_Add2(ActionRecord *prev);
ActionRecord *action_Less2(ActionRecord *prev);
ActionRecord *action_Equals2(ActionRecord *prev);
ActionRecord *action_ToNumber(ActionRecord *prev);
ActionRecord *action_ToString(ActionRecord *prev);
ActionRecord *action_PushDuplicate(ActionRecord *prev);
ActionRecord *action_StackSwap(ActionRecord *prev);
ActionRecord *action_GetMember(ActionRecord *prev);
ActionRecord *action_SetMember(ActionRecord *prev);
ActionRecord *action_Increment(ActionRecord *prev);
ActionRecord *action_Decrement(ActionRecord *prev);
ActionRecord *action_CallMethod(ActionRecord *prev);
ActionRecord *action_NewMethod(ActionRecord *prev);
ActionRecord *action_BitAnd(ActionRecord *prev);
ActionRecord *action_BitOr(ActionRecord *prev);
ActionRecord *action_BitXor(ActionRecord *prev);
ActionRecord *action_BitLShift(ActionRecord *prev);
ActionRecord *action_BitRShift(ActionRecord *prev);
ActionRecord *action_BitURShift(ActionRecord *prev);
ActionRecord *action_Call(ActionRecord *prev); // 0x9e with an empty operand

// These append nothing and return the record they are given.
ActionRecord *action_DefineFunction(ActionRecord *r);
ActionRecord *action_Constantpool(ActionRecord *r);
ActionRecord *action_With(ActionRecord *r);
ActionRecord *action_setMarker(ActionRecord *r);

// ---------------------------------------------------------------------------
// Lists

// The record's size on the wire: 1 below 0x80, else len + 3.
int ActionTagSize(ActionRecord *r);

// Writes the whole list that r belongs to into the tag; adds no End. A null
// record writes nothing.
void swf_ActionSet(Tag *tag, ActionRecord *r);

// Reads records from the tag's read position up to and including the first
// End and returns the list. Data that ends early ends the list with an End;
// an operand cut short keeps the bytes that are there.
ActionRecord *swf_ActionGet(Tag *tag);

// Frees the whole list that r belongs to. Null does nothing.
void swf_ActionFree(ActionRecord *r);

// Makes the branch record (If, Jump, WaitForFrame, WaitForFrame2) reach
// target, forwards or backwards.
void action_fixjump(ActionRecord *branch, ActionRecord *target);

// Offers operand strings to the callback, which returns a replacement (copied;
// it stays the callback's) or null for no change. Flags: 1 URLs, 2 targets,
// 4 constants and pushed strings. Returns the number of records walked.
typedef const char *(*ActionStringFunc)(const char *text);
int swf_ActionEnumerate(ActionRecord *r, ActionStringFunc callback, int flags);
int swf_ActionEnumerateURLs(ActionRecord *r, ActionStringFunc callback);
int swf_ActionEnumerateTargets(ActionRecord *r, ActionStringFunc callback);
int swf_ActionEnumerateStrings(ActionRecord *r, ActionStringFunc callback);

// Prints the records from r to the end of its list on standard output, each
// line beginning with prefix (null = none).
void swf_DumpActions(ActionRecord *r, const char *prefix);

// Bytes covered by one operand format letter at `operand`, looking at no
// more than `left` bytes (a string without its NUL covers what is left).
int OpAdvance(char letter, const U8 *operand, int left = INT_MAX);

// Compiles ActionScript 1/2 source for an SWF version (the version-4 dialect
// at 4) into a list ending with End; null when the compiler fails (it
// reports its own errors). An empty program gives a list of only End.
ActionRecord *swf_ActionCompile(const char *source, int version);
// Compiles as swf_ActionCompile and appends to the tag what swf_ActionSet
// writes of that list, from the compiled bytes as they are wherever the
// list would give them back unchanged; false when the compiler fails.
bool swf_ActionCompileInto(Tag *tag, const char *source, int version);

#endif
