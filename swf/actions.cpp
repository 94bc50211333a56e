/*
 * Builds, reads, writes, edits, prints and compiles lists of SWF actions. A list is a doubly
 * linked chain of records whose parent points at the first one, so writing and freeing can start
 * from any record, while enumerating and dumping start at the record given. An operand's layout is
 * a string of letters in the action table; OpAdvance and the dumper both interpret those letters
 * and stop at the operand's end when it is cut short. Jumps are emitted with a provisional offset
 * and patched by action_fixjump once the target record exists. Compiled source reaches a tag
 * either as raw bytes or by way of records.
 */
#include "swf/actions.h"

#include "action/actioncodes.h"
#include "action/jalaction.h"
#include "base/mem.h"
#include "swf/tags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// The action table

const ActionInfo actions[94] = {
#define SWF_ACTION_ROW(name, code, version, format) {version, #name, code, format},
    SWF_ACTIONS(SWF_ACTION_ROW)
#undef SWF_ACTION_ROW
};
// Each row expands to +1, so the sum is the number of rows. Too many rows would fail to compile
// anyway, but too few would leave zeroed entries at the end of the table.
#define SWF_ACTION_ONE(name, code, version, format) +1
static_assert(0 SWF_ACTIONS(SWF_ACTION_ONE) == 94, "one row for each action of the list");
#undef SWF_ACTION_ONE

// Finds the table row of an action code, or null for an unknown code, which callers have to
// expect. The first row answers for code 0 and is left out of the search.
static const ActionInfo *find_action(U8 op)
{
    if (op == 0)
        return &actions[0];
    for (const ActionInfo &a : actions)
        if (&a != &actions[0] && a.op == op)
            return &a;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Operands

// A read cursor over one operand that never leaves it: values past its end
// read as 0 and strings stop at its end when their NUL is missing.
namespace
{
struct Operand {
    const U8 *p;
    int len;
    // Stays between 0 and len, since every move stops at len; left() is therefore not negative for
    // a len of 0 or more.
    int pos = 0;

    int left() const { return len - pos; }
    bool done() const { return pos >= len; }
    // Compares with what is left instead of adding first, so that a large n cannot push the cursor
    // past the end.
    void skip(int n) { pos = n < left() ? pos + n : len; }
    U8 u8()
    {
        U8 v = pos < len ? p[pos] : 0;
        skip(1);
        return v;
    }
    U16 u16()
    {
        // The low byte is read in a statement of its own: the two sides of | may be evaluated in
        // either order, and each read moves the cursor.
        U16 lo = u8();
        return static_cast<U16>(lo | u8() << 8);
    }
    U32 u32()
    {
        U32 lo = u16();
        return lo | static_cast<U32>(u16()) << 16;
    }
    // The string at the cursor, stepping over its NUL.
    std::string str()
    {
        // With "ab", NUL, "c" the result is "ab" and the cursor lands on the c. Without a NUL the
        // string runs to the end and the skip does nothing.
        int start = pos;
        while (pos < len && p[pos])
            pos++;
        std::string s(reinterpret_cast<const char *>(p + start), static_cast<size_t>(pos - start));
        skip(1);
        return s;
    }
};
} // namespace

// Bytes a string covers, its NUL included when there is one: "ab" and a NUL give 3, while "ab" cut
// off by left = 2 gives 2.
static int string_advance(const U8 *p, int left)
{
    int n = 0;
    while (n < left && p[n])
        n++;
    return n < left ? n + 1 : n;
}

static int clamp(int n, int left)
{
    return n < left ? n : left;
}

// Bytes of one pushed value: its type byte and what follows.
static int push_advance(const U8 *p, int left)
{
    if (left <= 0)
        return 0;
    // The sizes include the type byte, so a double counts 1 + 8 = 9. A value cut short counts as
    // what is left, which keeps the caller's position inside the operand.
    switch (p[0]) {
    case 0:
        return 1 + string_advance(p + 1, left - 1);
    case 1:
    case 7:
        return clamp(5, left);
    case 4:
    case 5:
    case 8:
        return clamp(2, left);
    case 6:
        return clamp(9, left);
    case 9:
        return clamp(3, left);
    default: // 2 null, 3 undefined, and unknown types
        return 1;
    }
}

// Bytes covered by the field that one format letter describes, at most left. 'c' stands for one
// string and 'p' for one pushed value, so callers repeat them as needed; a letter without a case
// gives 0 and moves nothing.
int OpAdvance(char letter, const U8 *operand, int left)
{
    if (left <= 0)
        return 0;
    switch (letter) {
    case 'f':
    case 'b':
    case 'o':
    case 'C':
        return clamp(2, left);
    case 'm':
    case 'r':
    case 's':
        return 1;
    case 'c':
    case 'l':
    case 't':
    case 'u':
        return string_advance(operand, left);
    case 'p':
        return push_advance(operand, left);
    // Name, parameter count, parameter names and code size follow each other. The count comes from
    // the data and may be far too large, so the loop also ends with the operand.
    case '{': {
        Operand o{operand, left};
        o.str();
        int params = o.u16();
        for (int i = 0; i < params && !o.done(); i++)
            o.str();
        o.u16();
        return o.pos;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Emitters

ActionRecord *swf_AddActionTAG(ActionRecord *prev, U8 op, U8 *data, U16 len)
{
    // The record is zeroed, so its links and data are null until set below.
    ActionRecord *r = static_cast<ActionRecord *>(jal_calloc(sizeof(ActionRecord)));
    r->op = op;
    r->len = len;
    // A buffer passed in now belongs to the record and must come from jal_alloc or jal_calloc,
    // because swf_ActionFree gives it to jal_free. Without a buffer the operand is zeroed space:
    // inside the record when it fits tmp, else allocated. With len 0 as well, data stays null.
    if (data)
        r->data = data;
    else if (len)
        r->data = len <= sizeof r->tmp ? r->tmp : static_cast<U8 *>(jal_calloc(len));
    if (prev) {
        // Records behind prev stay in the list, behind the new one.
        r->prev = prev;
        r->next = prev->next;
        if (r->next)
            r->next->prev = r;
        prev->next = r;
        // The new record takes over the head that prev knows. A prev without a parent is treated
        // as the head itself.
        r->parent = prev->parent ? prev->parent : prev;
    } else {
        r->parent = r;
    }
    return r;
}

// For short operands given byte by byte. Passing no buffer makes swf_AddActionTAG supply the
// space, so there must be at least one byte for data to be set.
static ActionRecord *add_inline(ActionRecord *prev, U8 op, std::initializer_list<U8> bytes)
{
    ActionRecord *r = swf_AddActionTAG(prev, op, nullptr, static_cast<U16>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), r->data);
    return r;
}

static U8 lo8(int v)
{
    return static_cast<U8>(v & 0xff);
}
static U8 hi8(int v)
{
    return static_cast<U8>((v >> 8) & 0xff);
}

// Operand fields are 16 bits: a string that would not fit is cut (with a
// message) rather than written with a length that wraps.
static size_t fitting_length(const char *s, size_t room, const char *what)
{
    // A null string counts as empty, and callers skip their memcpy when the length is 0.
    size_t n = s ? std::strlen(s) : 0;
    if (n > room) {
        std::fprintf(stderr, "jalswf: %s of %zu bytes cut to %zu to fit an action operand\n", what, n, room);
        n = room;
    }
    return n;
}

// A type of 0 or more is written as a leading byte, as a Push needs; -1 leaves it out. The text
// then has room for 65535 - 1 - 1 = 65533 bytes with the type byte and 65534 without, so that the
// NUL still fits.
static ActionRecord *add_string(ActionRecord *prev, U8 op, int type, const char *s, const char *what)
{
    size_t head = type >= 0 ? 1 : 0;
    size_t n = fitting_length(s, 0xffff - head - 1, what);
    size_t len = head + n + 1;
    U8 *buf = static_cast<U8 *>(jal_alloc(static_cast<int>(len)));
    if (type >= 0)
        buf[0] = static_cast<U8>(type);
    if (n)
        std::memcpy(buf + head, s, n);
    buf[len - 1] = 0;
    return swf_AddActionTAG(prev, op, buf, static_cast<U16>(len));
}

// Low byte first: frame 300 becomes 44, 1. Bits above the sixteenth are dropped, so 65537 becomes
// frame 1.
ActionRecord *action_GotoFrame(ActionRecord *prev, int frame)
{
    return add_inline(prev, SWFACTION_GotoFrame, {lo8(frame), hi8(frame)});
}

ActionRecord *action_GetUrl(ActionRecord *prev, const char *url, const char *target)
{
    // The URL takes its room first and the target gets the rest. The 2 is for the two NULs: a URL
    // of 65533 bytes leaves the target empty, and len is then exactly 65535.
    size_t ul = fitting_length(url, 0xffff - 2, "URL");
    size_t tl = fitting_length(target, 0xffff - 2 - ul, "target");
    size_t len = ul + tl + 2;
    U8 *buf = static_cast<U8 *>(jal_alloc(static_cast<int>(len)));
    if (ul)
        std::memcpy(buf, url, ul);
    buf[ul] = 0;
    if (tl)
        std::memcpy(buf + ul + 1, target, tl);
    buf[len - 1] = 0;
    return swf_AddActionTAG(prev, SWFACTION_GetUrl, buf, static_cast<U16>(len));
}

ActionRecord *action_StoreRegister(ActionRecord *prev, int reg)
{
    return add_inline(prev, SWFACTION_StoreRegister, {lo8(reg)});
}

// The third byte counts actions, not bytes; action_fixjump can fill it in later.
ActionRecord *action_WaitForFrame(ActionRecord *prev, int frame, int skip)
{
    return add_inline(prev, SWFACTION_WaitForFrame, {lo8(frame), hi8(frame), lo8(skip)});
}

ActionRecord *action_SetTarget(ActionRecord *prev, const char *target)
{
    return add_string(prev, SWFACTION_SetTarget, -1, target, "target");
}

ActionRecord *action_GotoLabel(ActionRecord *prev, const char *label)
{
    return add_string(prev, SWFACTION_GotoLabel, -1, label, "label");
}

ActionRecord *action_WaitForFrame2(ActionRecord *prev, int skip)
{
    return add_inline(prev, SWFACTION_WaitForFrame2, {lo8(skip)});
}

// The offset is in bytes from the end of this record, negative for a jump back: -6 is stored as FA
// FF. A caller that does not know it yet can pass anything and call action_fixjump afterwards.
ActionRecord *action_Jump(ActionRecord *prev, int offset)
{
    return add_inline(prev, SWFACTION_Jump, {lo8(offset), hi8(offset)});
}

ActionRecord *action_GetUrl2(ActionRecord *prev, int method)
{
    return add_inline(prev, SWFACTION_GetUrl2, {lo8(method)});
}

ActionRecord *action_If(ActionRecord *prev, int offset)
{
    return add_inline(prev, SWFACTION_If, {lo8(offset), hi8(offset)});
}

ActionRecord *action_GotoFrame2(ActionRecord *prev, int play)
{
    return add_inline(prev, SWFACTION_GotoFrame2, {lo8(play)});
}

ActionRecord *action_PushString(ActionRecord *prev, const char *s)
{
    return add_string(prev, SWFACTION_Push, 0, s, "string");
}

static void put_u32(U8 *p, U32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<U8>(v >> (8 * i));
}

// Copies the bit pattern instead of converting the number: 1.0 is 3F800000 and gives the bytes 01
// 00 00 80 3F, type byte first.
ActionRecord *action_PushFloat(ActionRecord *prev, float f)
{
    U32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    U8 *buf = static_cast<U8 *>(jal_alloc(5));
    buf[0] = 1;
    put_u32(buf + 1, bits);
    return swf_AddActionTAG(prev, SWFACTION_Push, buf, 5);
}

ActionRecord *action_PushNULL(ActionRecord *prev)
{
    return add_inline(prev, SWFACTION_Push, {2});
}

ActionRecord *action_PushUndefined(ActionRecord *prev)
{
    return add_inline(prev, SWFACTION_Push, {3});
}

ActionRecord *action_PushRegister(ActionRecord *prev, int reg)
{
    return add_inline(prev, SWFACTION_Push, {4, lo8(reg)});
}

ActionRecord *action_PushBoolean(ActionRecord *prev, int b)
{
    return add_inline(prev, SWFACTION_Push, {5, lo8(b)});
}

// Each 32-bit half is stored low byte first, but the halves are swapped: 1.0 gives 06, then 00 00
// F0 3F, then four zero bytes. Dumper::push_value reads them back in the same order.
ActionRecord *action_PushDouble(ActionRecord *prev, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    U8 *buf = static_cast<U8 *>(jal_alloc(9));
    buf[0] = 6;
    put_u32(buf + 1, static_cast<U32>(bits >> 32)); // the high word first
    put_u32(buf + 5, static_cast<U32>(bits));
    return swf_AddActionTAG(prev, SWFACTION_Push, buf, 9);
}

ActionRecord *action_PushInt(ActionRecord *prev, int i)
{
    // The shifts work on the unsigned value, so negative numbers are well defined: -2 becomes FE
    // FF FF FF.
    U32 v = static_cast<U32>(i);
    return add_inline(
        prev, SWFACTION_Push,
        {7, static_cast<U8>(v), static_cast<U8>(v >> 8), static_cast<U8>(v >> 16), static_cast<U8>(v >> 24)});
}

// The index is a single byte, so 256 would turn into 0; constants from 256 on need
// action_PushLookup16.
ActionRecord *action_PushLookup(ActionRecord *prev, int index)
{
    return add_inline(prev, SWFACTION_Push, {8, lo8(index)});
}

ActionRecord *action_PushLookup16(ActionRecord *prev, int index)
{
    return add_inline(prev, SWFACTION_Push, {9, lo8(index), hi8(index)});
}

// For actions without an operand. The name is pasted into both the function and its SWFACTION_
// constant, so the two must be spelled alike.
#define PLAIN_ACTION(name)                                                                                   \
    ActionRecord *action_##name(ActionRecord *prev)                                                          \
    {                                                                                                        \
        return swf_AddActionTAG(prev, SWFACTION_##name, nullptr, 0);                                         \
    }

PLAIN_ACTION(End)
PLAIN_ACTION(NextFrame)
PLAIN_ACTION(PreviousFrame)
PLAIN_ACTION(Play)
PLAIN_ACTION(Stop)
PLAIN_ACTION(ToggleQuality)
PLAIN_ACTION(StopSounds)
PLAIN_ACTION(Add)
PLAIN_ACTION(Subtract)
PLAIN_ACTION(Multiply)
PLAIN_ACTION(Divide)
PLAIN_ACTION(Equals)
PLAIN_ACTION(Less)
PLAIN_ACTION(And)
PLAIN_ACTION(Or)
PLAIN_ACTION(Not)
PLAIN_ACTION(StringEquals)
PLAIN_ACTION(StringLength)
PLAIN_ACTION(StringExtract)
PLAIN_ACTION(Pop)
PLAIN_ACTION(ToInteger)
PLAIN_ACTION(GetVariable)
PLAIN_ACTION(SetVariable)
PLAIN_ACTION(SetTarget2)
PLAIN_ACTION(StringAdd)
PLAIN_ACTION(GetProperty)
PLAIN_ACTION(SetProperty)
PLAIN_ACTION(CloneSprite)
PLAIN_ACTION(RemoveSprite)
PLAIN_ACTION(Trace)
PLAIN_ACTION(StartDrag)
PLAIN_ACTION(EndDrag)
PLAIN_ACTION(StringLess)
PLAIN_ACTION(RandomNumber)
PLAIN_ACTION(MBStringLength)
PLAIN_ACTION(CharToAscii)
PLAIN_ACTION(AsciiToChar)
PLAIN_ACTION(GetTime)
PLAIN_ACTION(MBStringExtract)
PLAIN_ACTION(MBCharToAscii)
PLAIN_ACTION(MBAsciiToChar)
PLAIN_ACTION(Delete)
PLAIN_ACTION(Delete2)
PLAIN_ACTION(DefineLocal)
PLAIN_ACTION(CallFunction)
PLAIN_ACTION(Return)
PLAIN_ACTION(Modulo)
PLAIN_ACTION(NewObject)
PLAIN_ACTION(DefineLocal2)
PLAIN_ACTION(InitArray)
PLAIN_ACTION(Makehash)
PLAIN_ACTION(TypeOf)
PLAIN_ACTION(TargetPath)
PLAIN_ACTION(Enumerate)
PLAIN_ACTION(Add2)
PLAIN_ACTION(Less2)
PLAIN_ACTION(Equals2)
PLAIN_ACTION(ToNumber)
PLAIN_ACTION(ToString)
PLAIN_ACTION(PushDuplicate)
PLAIN_ACTION(StackSwap)
PLAIN_ACTION(GetMember)
PLAIN_ACTION(SetMember)
PLAIN_ACTION(Increment)
PLAIN_ACTION(Decrement)
PLAIN_ACTION(CallMethod)
PLAIN_ACTION(NewMethod)
PLAIN_ACTION(BitAnd)
PLAIN_ACTION(BitOr)
PLAIN_ACTION(BitXor)
PLAIN_ACTION(BitLShift)
PLAIN_ACTION(BitRShift)
PLAIN_ACTION(BitURShift)
PLAIN_ACTION(Call)

#undef PLAIN_ACTION

ActionRecord *action_DefineFunction(ActionRecord *r)
{
    return r;
}
ActionRecord *action_Constantpool(ActionRecord *r)
{
    return r;
}
ActionRecord *action_With(ActionRecord *r)
{
    return r;
}
ActionRecord *action_setMarker(ActionRecord *r)
{
    return r;
}

// ---------------------------------------------------------------------------
// Lists

int ActionTagSize(ActionRecord *r)
{
    // Size in the written stream. Codes with the top bit set carry a 16-bit length and an operand,
    // so a GotoFrame with 2 operand bytes takes 5; other codes are a single byte.
    return r->op & 0x80 ? r->len + 3 : 1;
}

static ActionRecord *first_of(ActionRecord *r)
{
    return r->parent ? r->parent : r;
}

// Writes the whole list, even when r is in the middle of it. No End is added, so the list has to
// bring its own.
void swf_ActionSet(Tag *tag, ActionRecord *r)
{
    if (!r)
        return;
    for (r = first_of(r); r; r = r->next) {
        swf_SetU8(tag, r->op);
        if (r->op & 0x80) {
            swf_SetU16(tag, r->len);
            if (r->len)
                swf_SetBlock(tag, r->data, r->len);
        }
    }
}

// Reads records from the tag's current position up to and including the first End. The result is a
// new list for the caller to free with swf_ActionFree; operands are copied, so it does not depend
// on the tag afterwards.
ActionRecord *swf_ActionGet(Tag *tag)
{
    ActionRecord *first = nullptr;
    ActionRecord *last = nullptr;
    for (;;) {
        ActionRecord *r = static_cast<ActionRecord *>(jal_calloc(sizeof(ActionRecord)));
        if (last) {
            last->next = r;
            r->prev = last;
        } else {
            first = r;
        }
        r->parent = first;
        last = r;
        r->op = swf_GetU8(tag);
        if (r->op & 0x80) {
            if (tag->pos + 2 > tag->len) {
                // The data ends inside the length: nothing follows.
                swf_GetBlock(tag, nullptr, 2);
                // The record stays in the list without an operand, and the loop goes on until it
                // reads a code of 0.
                continue;
            }
            int len = swf_GetU16(tag);
            if (len) {
                U8 *buf = static_cast<U8 *>(jal_alloc(len));
                int got = swf_GetBlock(tag, buf, len);
                // A block cut short keeps the bytes that were there, with len lowered to match.
                // With none at all the record looks like one with an empty operand.
                if (got) {
                    r->data = buf;
                    r->len = static_cast<U16>(got);
                } else {
                    jal_free(buf);
                }
            }
        }
        if (r->op == 0)
            return first;
    }
}

// Frees the whole list, whichever of its records is passed, so every pointer into it is dead
// afterwards.
void swf_ActionFree(ActionRecord *r)
{
    if (!r)
        return;
    if (!r->parent) {
        std::fprintf(stderr, "Warning: freeing zero action (no parent)");
        return;
    }
    r = r->parent;
    while (r) {
        ActionRecord *next = r->next;
        // tmp is part of the record and goes with it; only a separate buffer is freed on its own.
        if (r->data != r->tmp)
            jal_free(r->data);
        jal_free(r);
        r = next;
    }
}

// Points a branch at target, which must be in the same list on either side of it. Both distances
// are gathered at once: bytes for Jump and If, records for the frame waits. Operand sizes must be
// final by then, since a string replaced in between would shift the distance.
void action_fixjump(ActionRecord *branch, ActionRecord *target)
{
    if (!branch)
        return;
    int offset = 0;
    int count = 0;
    ActionRecord *r = branch->next;
    // Forward, the records between the two are counted: a Pop (1 byte) and a GotoFrame (5) in
    // between give offset 6 and count 2.
    while (r && r != target) {
        offset += ActionTagSize(r);
        count++;
        r = r->next;
    }
    // Not found ahead, so search from target up to the branch. The branch's own size counts as
    // well, because offsets start behind it: a Pop as target directly before a Jump gives -1 - 5 =
    // -6. A branch may also target itself, which gives -5.
    if (!r || !target) {
        offset = 0;
        count = 0;
        for (r = target; r && r != branch; r = r->next) {
            offset -= ActionTagSize(r);
            count--;
        }
        if (!r) {
            std::fprintf(stderr, "action_fixjump: couldn't find second tag\n");
            return;
        }
        offset -= ActionTagSize(branch);
        count--;
    }
    switch (branch->op) {
    case SWFACTION_If:
    case SWFACTION_Jump:
        // Out of range, the operand keeps its old bytes rather than an offset that wraps.
        if (offset < -32768 || offset > 32767) {
            std::fprintf(stderr, "action_fixjump: branch offset %d does not fit in 16 bits\n", offset);
            return;
        }
        if (branch->len >= 2) {
            branch->data[0] = lo8(offset);
            branch->data[1] = hi8(offset);
        }
        break;
    case SWFACTION_WaitForFrame:
    case SWFACTION_WaitForFrame2:
        // The count is one unsigned byte, so a wait can skip forward by at most 255 actions and
        // not back.
        if (count < 0 || count > 255) {
            std::fprintf(stderr, "action_fixjump: %d actions cannot be skipped by a frame wait\n", count);
            return;
        }
        if (branch->op == SWFACTION_WaitForFrame && branch->len >= 3)
            branch->data[2] = static_cast<U8>(count);
        else if (branch->op == SWFACTION_WaitForFrame2 && branch->len >= 1)
            branch->data[0] = static_cast<U8>(count);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Enumerating operand strings

// Puts `text` in place of the string that starts at byte `at` of the operand
// and covers `old` bytes (with its NUL, when it has one). Returns the bytes
// the new string covers, or -1 when the operand would grow past 16 bits.
static int replace_string(ActionRecord *r, int at, int old, const char *text)
{
    size_t n = std::strlen(text);
    const U8 *rest = r->data + at + old;
    size_t restlen = static_cast<size_t>(r->len - at - old);
    // Replacing 4 bytes at offset 3 of a 10-byte operand with "abcdef" gives 3 + 7 + 3 = 13. The
    // new string gets a NUL even if the old one lacked it.
    size_t len = static_cast<size_t>(at) + n + 1 + restlen;
    if (len > 0xffff) {
        std::fprintf(stderr, "jalswf: replacement string of %zu bytes does not fit an action operand\n", n);
        return -1;
    }
    U8 *buf = static_cast<U8 *>(jal_alloc(static_cast<int>(len)));
    std::memcpy(buf, r->data, static_cast<size_t>(at));
    std::memcpy(buf + at, text, n);
    buf[at + n] = 0;
    if (restlen)
        std::memcpy(buf + at + n + 1, rest, restlen);
    // The old operand is released after the copies, because rest points into it.
    if (r->data != r->tmp)
        jal_free(r->data);
    r->data = buf;
    r->len = static_cast<U16>(len);
    return static_cast<int>(n + 1);
}

// Offers the string at byte `at` (covering `size` bytes) to the callback.
// Returns the bytes it covers afterwards.
static int offer(ActionRecord *r, int at, int size, ActionStringFunc callback)
{
    // The callback gets a copy that has its NUL even when the operand's string does not. It
    // returns null to leave the string alone; other text is copied and not freed here, so it may
    // be the very pointer it was given.
    Operand o{r->data, r->len, at};
    std::string old = o.str();
    const char *text = callback(old.c_str());
    if (!text)
        return size;
    int n = replace_string(r, at, size, text);
    // A refused replacement leaves the operand as it was, so the old size keeps the walk in step.
    return n < 0 ? size : n;
}

// Walks from r to the end of the list and offers the chosen strings: flag 1 for URLs, 2 for
// targets, 4 for constant pool entries and pushed strings. The result is the number of records
// walked, not of strings offered.
int swf_ActionEnumerate(ActionRecord *r, ActionStringFunc callback, int flags)
{
    int walked = 0;
    for (; r; r = r->next, walked++) {
        const ActionInfo *info = find_action(r->op);
        if (!info || !r->len || !r->data)
            continue;
        int pos = 0;
        int repeat = 0;
        for (const char *f = info->flags; *f && pos < r->len; f++) {
            // Constants repeat as often as the preceding 'C' field said; other letters are taken
            // once. A count of 3 offers three strings, fewer if the operand ends first.
            int times = *f == 'c' ? repeat : 1;
            for (int k = 0; k < times && pos < r->len; k++) {
                // Looks the data up again each time, because a replacement gives the record a new
                // buffer and length. Positions are kept as offsets for the same reason.
                int size = OpAdvance(*f, r->data + pos, r->len - pos);
                bool wanted =
                    (*f == 'u' && flags & 1) || (*f == 't' && flags & 2) || (*f == 'c' && flags & 4);
                if (*f == 'C')
                    repeat = Operand{r->data, r->len, pos}.u16();
                if (wanted) {
                    // The size may change here, and the next field starts behind the new string.
                    size = offer(r, pos, size, callback);
                } else if (*f == 'p') {
                    // Only the first value of a Push is looked at.
                    if (flags & 4 && r->data[pos] == 0)
                        offer(r, pos + 1, size - 1, callback);
                    pos = r->len;
                    break;
                }
                pos += size;
            }
        }
    }
    return walked;
}

int swf_ActionEnumerateURLs(ActionRecord *r, ActionStringFunc callback)
{
    return swf_ActionEnumerate(r, callback, 1);
}

int swf_ActionEnumerateTargets(ActionRecord *r, ActionStringFunc callback)
{
    return swf_ActionEnumerate(r, callback, 2);
}

int swf_ActionEnumerateStrings(ActionRecord *r, ActionStringFunc callback)
{
    return swf_ActionEnumerate(r, callback, 4);
}

// ---------------------------------------------------------------------------
// Dump

namespace
{
struct Dumper {
    static const int kConstants = 1024;
    static const int kDepth = 15;

    const char *prefix;
    std::vector<std::string> constants = std::vector<std::string>(kConstants);
    // Tells an empty constant from an index that was not filled.
    std::vector<bool> stored = std::vector<bool>(kConstants);
    int depth = 0;
    // For each open block, the bytes still to come before it closes; the innermost is at depth -
    // 1.
    int remaining[kDepth] = {};

    std::string indent(int d) const { return std::string(static_cast<size_t>(4 * d), ' '); }

    void open_block(int size, ActionRecord *r)
    {
        if (depth >= kDepth) {
            std::printf("Error: nested too deep\n");
            return;
        }
        std::printf("\n%s                       %s{", prefix, indent(depth).c_str());
        // The opening record's own size is added because record() ends by charging that record to
        // all open blocks, this one included. A body of 20 bytes opened by an 8-byte record starts
        // at 28 and is at 20 when the body begins.
        remaining[depth++] = size + ActionTagSize(r);
    }

    void lookup(int index)
    {
        if (index < kConstants && stored[static_cast<size_t>(index)])
            std::printf(" (\"%s\")", constants[static_cast<size_t>(index)].c_str());
    }

    void push_value(Operand &o)
    {
        U8 type = o.u8();
        switch (type) {
        case 0:
            std::printf(" String:\"%s\"", o.str().c_str());
            break;
        case 1: {
            U32 bits = o.u32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            std::printf(" Float:%f", static_cast<double>(f));
            break;
        }
        case 2:
            std::printf(" NULL");
            break;
        case 3:
            std::printf(" Undefined");
            break;
        case 4:
            std::printf(" register:%d", o.u8());
            break;
        case 5:
            std::printf(" bool:%s", o.u8() ? "true" : "false");
            break;
        case 6: {
            // The high word needs its own statement, since the order of two reads within one
            // expression is not fixed.
            uint64_t hi = o.u32();
            uint64_t bits = hi << 32 | o.u32();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            std::printf(" double:%f", d);
            break;
        }
        case 7:
            std::printf(" int:%d", static_cast<S32>(o.u32()));
            break;
        case 8: {
            int index = o.u8();
            std::printf(" Lookup:%d", index);
            lookup(index);
            break;
        }
        case 9: {
            int index = o.u16();
            std::printf(" Lookup16:%d", index);
            lookup(index);
            break;
        }
        default:
            std::printf(" UNKNOWN[%02x]", type);
            break;
        }
    }

    // Prints one letter's field and steps over it.
    void letter(char f, Operand &o, ActionRecord *r, int &repeat)
    {
        switch (f) {
        case 'f':
            std::printf(" %d", o.u16());
            break;
        case 'b':
            std::printf(" %d", static_cast<S16>(o.u16()));
            break;
        case 'm':
        case 'r':
            std::printf(" %d", o.u8());
            break;
        case 's':
            std::printf(" +%d", o.u8());
            break;
        case 'C':
            // Handed back through the reference for the 'c' letter that follows. A new pool
            // replaces the old one, so all remembered strings are dropped.
            repeat = o.u16();
            std::printf("(%d entries)", repeat);
            for (int i = 0; i < kConstants; i++) {
                constants[static_cast<size_t>(i)].clear();
                stored[static_cast<size_t>(i)] = false;
            }
            break;
        case 'l':
            std::printf(" Label:\"%s\"", o.str().c_str());
            break;
        case 't':
            std::printf(" Target:\"%s\"", o.str().c_str());
            break;
        case 'u':
            std::printf(" URL:\"%s\"", o.str().c_str());
            break;
        case 'p':
            push_value(o);
            break;
        case 'o': {
            int size = o.u16();
            std::printf(" codesize:%d ", size);
            // Shows what is left of the operand as hex and uses it up, so nothing remains for
            // remainder().
            while (!o.done())
                std::printf("[%02x]", o.u8());
            open_block(size, r);
            break;
        }
        case '{': {
            std::string name = o.str();
            int params = o.u16();
            std::printf(" %s(", name.c_str());
            for (int i = 0; i < params && !o.done(); i++)
                std::printf("%s%s", i ? ", " : "", o.str().c_str());
            int size = o.u16();
            std::printf(") codesize:%d ", size);
            open_block(size, r);
            break;
        }
        default:
            break;
        }
    }

    // Entries past kConstants are printed but not remembered, so a later lookup of them shows the
    // index alone.
    void constant(Operand &o, int index)
    {
        std::string s = o.str();
        std::printf(" String:\"%s\"", s.c_str());
        if (index < kConstants) {
            constants[static_cast<size_t>(index)] = s;
            stored[static_cast<size_t>(index)] = true;
        }
    }

    // Prints the bytes that the format letters did not account for, with control codes below 32 as
    // decimal escapes.
    static void remainder(Operand &o)
    {
        if (o.done())
            return;
        std::printf(" (remainder of %d bytes:\"", o.left());
        while (!o.done()) {
            U8 c = o.u8();
            if (c < 32)
                std::printf("\\%d", c);
            else
                std::printf("%c", c);
        }
        std::printf("\")");
    }

    void record(ActionRecord *r)
    {
        const ActionInfo *info = find_action(r->op);
        std::string in = indent(depth);
        // A record may have a length but no data; it then counts as empty.
        Operand o{r->data, r->data ? r->len : 0};
        if (!info) {
            std::printf("%s (%5d bytes) action:%s unknown[%02x]", prefix, r->len, in.c_str(), r->op);
        } else {
            std::printf("%s (%5d bytes) action:%s %s", prefix, r->len, in.c_str(), info->name);
            int repeat = 0;
            for (const char *f = info->flags; *f && !o.done(); f++) {
                if (*f == 'c') {
                    for (int i = 0; i < repeat && !o.done(); i++)
                        constant(o, i);
                } else if (*f == 'p') {
                    // Prints every value of a Push, unlike swf_ActionEnumerate, which looks at the
                    // first.
                    while (!o.done())
                        push_value(o);
                } else {
                    letter(*f, o, r, repeat);
                }
            }
        }
        remainder(o);
        std::printf("\n");
        close_blocks(ActionTagSize(r));
    }

    // Charges one record to all open blocks, since an inner block lies inside the outer ones. A
    // negative rest means that the record crosses a block's end; the nesting can't be trusted
    // then, and all blocks are dropped.
    void close_blocks(int size)
    {
        bool broken = false;
        for (int i = 0; i < depth; i++) {
            remaining[i] -= size;
            if (remaining[i] < 0)
                broken = true;
        }
        if (broken) {
            std::printf("===== Error: Oplength errors =====\n");
            depth = 0;
            return;
        }
        // One record can end several blocks: with 5 bytes left in two of them, a 5-byte record
        // closes both, the inner one first.
        while (depth > 0 && remaining[depth - 1] == 0) {
            std::printf("%s                   %s}\n", prefix, indent(depth).c_str());
            depth--;
        }
    }
};
} // namespace

void swf_DumpActions(ActionRecord *r, const char *prefix)
{
    Dumper d;
    d.prefix = prefix ? prefix : "";
    for (; r; r = r->next)
        d.record(r);
}

// ---------------------------------------------------------------------------
// Compiling

// The compiler's bytecode for source, or false; the bytes are the caller's
// to free.
static bool compile_bytes(const char *source, int version, unsigned char **bytes, int *length)
{
    *bytes = nullptr;
    *length = 0;
    // A negative length, or a positive one without bytes, counts as failure too. The pointer was
    // set to null before the call, so freeing it is valid even if the compiler did not touch it.
    if (!compileSWFActionCode(source, version, bytes, length) || *length < 0 || (*length > 0 && !*bytes)) {
        std::free(*bytes);
        *bytes = nullptr;
        return false;
    }
    return true;
}

// The compiled bytes and the closing End as records.
static ActionRecord *records_of(const unsigned char *bytes, int length)
{
    // A temporary tag lets swf_ActionGet parse the bytes. The position is set back to 0 after
    // writing so that reading starts at the first record.
    Tag *tag = swf_InsertTag(nullptr, TAG_DOACTION);
    if (length)
        swf_SetBlock(tag, bytes, length);
    swf_SetU8(tag, 0);
    swf_SetTagPos(tag, 0);
    ActionRecord *list = swf_ActionGet(tag);
    swf_DeleteTag(nullptr, tag);
    return list;
}

// Returns a list for the caller to free with swf_ActionFree, or null when the source does not
// compile.
ActionRecord *swf_ActionCompile(const char *source, int version)
{
    unsigned char *bytes;
    int length;
    if (!compile_bytes(source, version, &bytes, &length))
        return nullptr;
    // The compiler leaves out the closing End; an empty program is only End.
    ActionRecord *list = records_of(bytes, length);
    std::free(bytes);
    return list;
}

// Whether the bytes are whole records with no End among them, which
// swf_ActionGet and swf_ActionSet give back unchanged. The compiler writes
// no End of its own; a list made of bytes that held one would end there.
static bool whole_records(const unsigned char *bytes, int length)
{
    int pos = 0;
    while (pos < length) {
        U8 op = bytes[pos++];
        if (!op)
            return false;
        if (op & 0x80) {
            if (length - pos < 2)
                return false;
            // The operand is stepped over unseen, so a zero byte inside it is not taken for an
            // End. The bytes 81 02 00 05 00 pass as one record; without the last byte they do not.
            int len = bytes[pos] | bytes[pos + 1] << 8;
            pos += 2;
            if (length - pos < len)
                return false;
            pos += len;
        }
    }
    return true;
}

// Appends the compiled actions and their End to the tag. On failure it returns false before
// anything is written.
bool swf_ActionCompileInto(Tag *tag, const char *source, int version)
{
    unsigned char *bytes;
    int length;
    if (!compile_bytes(source, version, &bytes, &length))
        return false;
    // Whole records would come out of a list unchanged, so they are copied straight in. Anything
    // else goes through records, which stops at the first End and sets the length of a cut operand
    // to the bytes it has.
    if (whole_records(bytes, length)) {
        if (length)
            swf_SetBlock(tag, bytes, length);
        swf_SetU8(tag, 0);
    } else {
        ActionRecord *list = records_of(bytes, length);
        swf_ActionSet(tag, list);
        swf_ActionFree(list);
    }
    std::free(bytes);
    return true;
}
