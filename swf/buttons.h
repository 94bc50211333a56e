#ifndef SWF_BUTTONS_H
#define SWF_BUTTONS_H

// Bodies of DefineButton and DefineButton2 tags. The caller writes the
// button id, then (DefineButton2) the flags, the button records and their
// terminating 0, then per condition the condition and its action list;
// swf_ButtonPostProcess finally fills in the offsets of DefineButton2.

#include "swf/types.h"

struct ActionRecord;

// Button record states.
enum {
    BS_UP = 0x01,
    BS_OVER = 0x02,
    BS_DOWN = 0x04,
    BS_HIT = 0x08,
};

// DefineButton2 only: the flags (bit 0: track as menu) and the placeholder
// of the action offset.
int swf_ButtonSetFlags(Tag *tag, U8 flags);
// One button record; the colour transform is written for DefineButton2 only.
int swf_ButtonSetRecord(Tag *tag, U8 state, U16 id, U16 layer, Matrix *m, CXForm *cx);
// The placeholder of a condition's size, then its condition bits.
int swf_ButtonSetCondition(Tag *tag, U16 condition);
// Patches the action offset and the size of every condition but the last of
// a DefineButton2 body with `conditions` conditions; other tags stay as they
// are.
int swf_ButtonPostProcess(Tag *tag, int conditions);
// Stores at byte fieldpos, as U16, the distance from there to the read
// position.
void swf_SetButtonOffset(Tag *tag, int fieldpos);

// The action list of a DefineButton, or of the first condition of a
// DefineButton2, read from the tag's read position (the start of the body);
// null for other tags and for a DefineButton2 without conditions.
ActionRecord *swf_ButtonGetAction(Tag *tag);
ActionRecord *swf_Button1GetAction(Tag *tag);
ActionRecord *swf_Button2GetAction(Tag *tag);

#endif
