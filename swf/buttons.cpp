/*
 * Builds button bodies front to back and reads action lists out of them. In a DefineButton2 body
 * the action offset and the condition sizes are first written as 0, since they depend on data that
 * follows; swf_ButtonPostProcess then walks the finished body and patches them. That walk must
 * step over records and actions exactly as they are laid out, because a patched value is the
 * distance from its field to wherever the read position stands.
 */
#include "swf/buttons.h"

#include "swf/actions.h"
#include "swf/filters.h"
#include "swf/records.h"
#include "swf/tags.h"

#include <cstdio>

int swf_ButtonSetFlags(Tag *tag, U8 flags)
{
    if (tag->id == TAG_DEFINEBUTTON2) {
        swf_SetU8(tag, flags);
        swf_SetU16(tag, 0);
    }
    return 0;
}

int swf_ButtonSetRecord(Tag *tag, U8 state, U16 id, U16 layer, Matrix *m, CXForm *cx)
{
    swf_SetU8(tag, state);
    swf_SetU16(tag, id);
    swf_SetU16(tag, layer);
    swf_SetMatrix(tag, m);
    if (tag->id == TAG_DEFINEBUTTON2)
        swf_SetCXForm(tag, cx, 1);
    return 0;
}

int swf_ButtonSetCondition(Tag *tag, U16 condition)
{
    swf_SetU16(tag, 0);
    swf_SetU16(tag, condition);
    return 0;
}

void swf_SetButtonOffset(Tag *tag, int fieldpos)
{
    if (fieldpos < 0 || static_cast<U32>(fieldpos) + 2 > tag->len)
        return;
    // The read position has to stand on the target already: a field at byte 3 and a position of 40
    // give 37, stored low byte first.
    U32 distance = tag->pos - static_cast<U32>(fieldpos);
    tag->data[fieldpos] = static_cast<U8>(distance);
    tag->data[fieldpos + 1] = static_cast<U8>(distance >> 8);
}

// Steps over the button records up to and including their terminating 0.
// Records of SWF 8 may carry a filter list (state bit 4) and a blend mode
// (bit 5).
static void skip_button_records(Tag *tag)
{
    for (;;) {
        U8 state = swf_GetU8(tag);
        if (!state)
            return;
        swf_GetU16(tag);
        swf_GetU16(tag);
        swf_GetMatrix(tag, nullptr);
        swf_GetCXForm(tag, nullptr, 1);
        if (state & 0x10) {
            int count = swf_GetU8(tag);
            for (int i = 0; i < count; i++)
                if (!swf_SkipFilter(tag))
                    return;
        }
        if (state & 0x20)
            swf_GetU8(tag);
    }
}

// Steps over an action list up to and including its End.
static void skip_actions(Tag *tag)
{
    while (tag->pos < tag->len) {
        U8 op = swf_GetU8(tag);
        if (!op)
            return;
        // Codes from 0x80 up carry a 16-bit length and that many bytes, which may contain zeros,
        // so they are stepped over whole.
        if (op >= 0x80)
            swf_GetBlock(tag, nullptr, swf_GetU16(tag));
    }
}

int swf_ButtonPostProcess(Tag *tag, int conditions)
{
    if (tag->id != TAG_DEFINEBUTTON2)
        return 0;
    U32 oldpos = tag->pos;
    swf_SetTagPos(tag, 0);
    swf_GetU16(tag); // id
    swf_GetU8(tag);  // flags
    int offsetpos = static_cast<int>(tag->pos);
    swf_GetU16(tag);
    skip_button_records(tag);
    swf_SetButtonOffset(tag, offsetpos);
    for (int i = 0; i < conditions && tag->pos < tag->len; i++) {
        int start = static_cast<int>(tag->pos);
        swf_GetU16(tag); // size
        swf_GetU16(tag); // condition
        skip_actions(tag);
        // The last condition keeps the size 0 from swf_ButtonSetCondition, which marks it as the
        // last.
        if (i < conditions - 1)
            swf_SetButtonOffset(tag, start);
    }
    swf_SetTagPos(tag, oldpos);
    return 0;
}

ActionRecord *swf_Button1GetAction(Tag *tag)
{
    swf_GetU16(tag); // id
    // DefineButton records have no colour transform, so skip_button_records, which reads one, does
    // not fit here.
    while (swf_GetU8(tag)) {
        swf_GetU16(tag); // character
        swf_GetU16(tag); // layer
        swf_GetMatrix(tag, nullptr);
    }
    return swf_ActionGet(tag);
}

ActionRecord *swf_Button2GetAction(Tag *tag)
{
    swf_GetU16(tag); // id
    swf_GetU8(tag);  // flags
    // The offset counts from its own field: field 3 and offset 37 lead to byte 40, where size and
    // condition take 4 bytes.
    U32 fieldpos = tag->pos;
    U32 offset = swf_GetU16(tag);
    // Without conditions (offset 0) or with an offset off the data there is
    // no action list to read.
    if (!offset || fieldpos + offset + 4 > tag->len)
        return nullptr;
    swf_SetTagPos(tag, fieldpos + offset);
    swf_GetU16(tag); // size
    swf_GetU16(tag); // condition
    return swf_ActionGet(tag);
}

ActionRecord *swf_ButtonGetAction(Tag *tag)
{
    if (tag->id == TAG_DEFINEBUTTON)
        return swf_Button1GetAction(tag);
    if (tag->id == TAG_DEFINEBUTTON2)
        return swf_Button2GetAction(tag);
    std::fprintf(stderr, "error in buttongetaction: not a button tag\n");
    return nullptr;
}
