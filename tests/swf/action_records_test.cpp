// Action records: the emitters' bytes, lists written into tags and read
// back, branch patching, operand string rewriting, the text dump and
// compiling source into a list.
#include "actiontest.h"

#include "action/jalaction.h"
#include "swf/actions.h"
#include "tests/support/testutil.h"

#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace swftest;

namespace
{

// The list read from the given bytes (from the read position `at`), and
// where the reader stopped.
ActionRecord *read_list(const Bytes &bytes, U32 at = 0, U32 *stopped = nullptr)
{
    // The tag only carries the bytes to swf_ActionGet. The records go on being used after it is
    // freed, and the caller must release them with swf_ActionFree.
    Tag *t = make_tag(TAG_DOACTION, bytes);
    swf_SetTagPos(t, at);
    ActionRecord *r = swf_ActionGet(t);
    // The stop position has to be taken from the tag before free_tag below. It is an offset from
    // the start of the data, not from `at`.
    if (stopped)
        *stopped = t->pos;
    free_tag(t);
    return r;
}

// Collects the records in list order by following `next` alone, so a record from the middle gives
// just itself and what follows. Tests that hold the last record of a chain pass its `parent` to
// get the whole list. The records still belong to the list, and a null argument gives an empty
// vector.
std::vector<ActionRecord *> records(ActionRecord *first)
{
    std::vector<ActionRecord *> out;
    for (ActionRecord *r = first; r; r = r->next)
        out.push_back(r);
    return out;
}

// Copies the operand without the code and the length field. A record of length 0 gives empty
// Bytes, and its `data` pointer is not looked at.
Bytes operand(const ActionRecord *r)
{
    return r->len ? Bytes(r->data, r->data + r->len) : Bytes();
}

// Makes a malloc copy to hand to swf_AddActionTAG, which takes it over as the record's operand.
// The test must not free it afterwards; it goes with the list.
U8 *heap_bytes(const Bytes &b)
{
    U8 *p = static_cast<U8 *>(std::malloc(b.size()));
    std::memcpy(p, b.data(), b.size());
    return p;
}

// Takes the full length of the string, so NULs inside it are kept. Expected bytes with embedded
// NULs therefore need a std::string built with an explicit count, because building it from a plain
// literal would stop at the first NUL.
Bytes str_bytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Returns what swf_DumpActions prints from the given record to the end of its list. GoogleTest
// allows one stdout capture at a time, so this must not be called while another is open.
std::string dumped(ActionRecord *r, const char *prefix)
{
    CaptureStdout();
    swf_DumpActions(r, prefix);
    return GetCapturedStdout();
}

using Emit = std::function<ActionRecord *(ActionRecord *)>;

// Each emitter starts a list of its own from null, and the bytes are compared whole: the code,
// then for codes of 0x80 and above a 16-bit little-endian operand length and the operand. Frame
// 300 is 0x012c and is stored as 2c 01; a jump of -5 is 0xfffb and is stored as fb ff.
TEST(ActionEmitters, OperandBytes)
{
    struct Case {
        const char *what;
        Emit emit;
        Bytes bytes;
    };
    // A Push operand begins with a type byte, which counts towards the length: "hi" is type 0, two
    // letters and a NUL, so the length is 4. An empty string still needs its type and its NUL, so
    // it has length 2.
    const std::vector<Case> cases = {
        {"GotoFrame 7", [](ActionRecord *p) { return action_GotoFrame(p, 7); }, {0x81, 2, 0, 7, 0}},
        {"GotoFrame 300", [](ActionRecord *p) { return action_GotoFrame(p, 300); }, {0x81, 2, 0, 0x2c, 1}},
        {"GetUrl",
         [](ActionRecord *p) { return action_GetUrl(p, "u", "_t"); },
         {0x83, 5, 0, 'u', 0, '_', 't', 0}},
        {"GetUrl, empty target",
         [](ActionRecord *p) { return action_GetUrl(p, "ab", ""); },
         {0x83, 4, 0, 'a', 'b', 0, 0}},
        {"StoreRegister", [](ActionRecord *p) { return action_StoreRegister(p, 3); }, {0x87, 1, 0, 3}},
        {"WaitForFrame",
         [](ActionRecord *p) { return action_WaitForFrame(p, 10, 2); },
         {0x8a, 3, 0, 10, 0, 2}},
        {"SetTarget", [](ActionRecord *p) { return action_SetTarget(p, "a"); }, {0x8b, 2, 0, 'a', 0}},
        {"SetTarget, empty", [](ActionRecord *p) { return action_SetTarget(p, ""); }, {0x8b, 1, 0, 0}},
        {"GotoLabel", [](ActionRecord *p) { return action_GotoLabel(p, "x"); }, {0x8c, 2, 0, 'x', 0}},
        {"WaitForFrame2", [](ActionRecord *p) { return action_WaitForFrame2(p, 4); }, {0x8d, 1, 0, 4}},
        {"Jump -5", [](ActionRecord *p) { return action_Jump(p, -5); }, {0x99, 2, 0, 0xfb, 0xff}},
        {"GetUrl2", [](ActionRecord *p) { return action_GetUrl2(p, 2); }, {0x9a, 1, 0, 2}},
        {"If 300", [](ActionRecord *p) { return action_If(p, 300); }, {0x9d, 2, 0, 0x2c, 1}},
        {"GotoFrame2", [](ActionRecord *p) { return action_GotoFrame2(p, 1); }, {0x9f, 1, 0, 1}},
        {"PushString",
         [](ActionRecord *p) { return action_PushString(p, "hi"); },
         {0x96, 4, 0, 0, 'h', 'i', 0}},
        {"PushString, empty", [](ActionRecord *p) { return action_PushString(p, ""); }, {0x96, 2, 0, 0, 0}},
        {"PushFloat 1.5",
         [](ActionRecord *p) { return action_PushFloat(p, 1.5f); },
         {0x96, 5, 0, 1, 0, 0, 0xc0, 0x3f}},
        {"PushNULL", [](ActionRecord *p) { return action_PushNULL(p); }, {0x96, 1, 0, 2}},
        {"PushUndefined", [](ActionRecord *p) { return action_PushUndefined(p); }, {0x96, 1, 0, 3}},
        {"PushRegister", [](ActionRecord *p) { return action_PushRegister(p, 2); }, {0x96, 2, 0, 4, 2}},
        {"PushBoolean", [](ActionRecord *p) { return action_PushBoolean(p, 1); }, {0x96, 2, 0, 5, 1}},
        // The high word of a double goes first, each word little-endian.
        {"PushDouble 1.0",
         [](ActionRecord *p) { return action_PushDouble(p, 1.0); },
         {0x96, 9, 0, 6, 0x00, 0x00, 0xf0, 0x3f, 0x00, 0x00, 0x00, 0x00}},
        {"PushDouble 0.1",
         [](ActionRecord *p) { return action_PushDouble(p, 0.1); },
         {0x96, 9, 0, 6, 0x99, 0x99, 0xb9, 0x3f, 0x9a, 0x99, 0x99, 0x99}},
        {"PushInt -2",
         [](ActionRecord *p) { return action_PushInt(p, -2); },
         {0x96, 5, 0, 7, 0xfe, 0xff, 0xff, 0xff}},
        {"PushInt 0x12345678",
         [](ActionRecord *p) { return action_PushInt(p, 0x12345678); },
         {0x96, 5, 0, 7, 0x78, 0x56, 0x34, 0x12}},
        {"PushLookup", [](ActionRecord *p) { return action_PushLookup(p, 200); }, {0x96, 2, 0, 8, 200}},
        {"PushLookup16",
         [](ActionRecord *p) { return action_PushLookup16(p, 0x1234); },
         {0x96, 3, 0, 9, 0x34, 0x12}},
        {"Call: an operand code with an empty operand",
         [](ActionRecord *p) { return action_Call(p); },
         {0x9e, 0, 0}},
        {"End", [](ActionRecord *p) { return action_End(p); }, {0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ActionRecord *r = c.emit(nullptr);
        EXPECT_EQ(written(r), c.bytes);
        // ActionTagSize has to count the code and the length field as well as the operand, for
        // example 5 for GotoFrame. The record offsets in the decode tests are sums of these sizes.
        EXPECT_EQ(ActionTagSize(r), static_cast<int>(c.bytes.size()));
        swf_ActionFree(r);
    }
}

// An emitter links its record directly behind the one it is given and returns the new one.
// `parent` of each record, the first included, points at the head, which is how any record can
// stand for the list.
TEST(ActionEmitters, ChainedCallsMakeOneList)
{
    ActionRecord *first = action_SetTarget(nullptr, "a");
    ActionRecord *stop = action_Stop(first);
    ActionRecord *end = action_End(stop);
    EXPECT_EQ(written(end), (Bytes{0x8b, 2, 0, 'a', 0, 0x07, 0x00}));
    EXPECT_EQ(written(stop), written(first)) << "any record stands for its list";
    EXPECT_EQ(records(first), (std::vector<ActionRecord *>{first, stop, end}));
    for (ActionRecord *r : {first, stop, end})
        EXPECT_EQ(r->parent, first);
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(end->prev, stop);
    EXPECT_EQ(end->next, nullptr);

    // Emitting behind a record inside the list keeps the records after it.
    ActionRecord *play = action_Play(first);
    // Play (06) now stands between SetTarget and Stop, so the links of both neighbours had to
    // change, not just those of the new record.
    EXPECT_EQ(written(end), (Bytes{0x8b, 2, 0, 'a', 0, 0x06, 0x07, 0x00}));
    EXPECT_EQ(stop->prev, play);
    EXPECT_EQ(play->parent, first);
    // Freeing through the last record releases the whole list, so none of the four pointers may be
    // used after this.
    swf_ActionFree(end);
}

// Every emitter without operand writes the code of the table row with its
// name.
TEST(ActionEmitters, PlainActionsUseTheirTableCodes)
{
    using Plain = ActionRecord *(*)(ActionRecord *);
    // Pairs each emitter with the name of its row in `actions`. Call is listed too: its code,
    // 0x9e, is in the operand range, but its record has length 0 and null data like the others
    // here.
    const std::vector<std::pair<Plain, const char *>> plain = {
        {action_End, "End"},
        {action_NextFrame, "NextFrame"},
        {action_PreviousFrame, "PreviousFrame"},
        {action_Play, "Play"},
        {action_Stop, "Stop"},
        {action_ToggleQuality, "ToggleQuality"},
        {action_StopSounds, "StopSounds"},
        {action_Add, "Add"},
        {action_Subtract, "Subtract"},
        {action_Multiply, "Multiply"},
        {action_Divide, "Divide"},
        {action_Equals, "Equals"},
        {action_Less, "Less"},
        {action_And, "And"},
        {action_Or, "Or"},
        {action_Not, "Not"},
        {action_StringEquals, "StringEquals"},
        {action_StringLength, "StringLength"},
        {action_StringExtract, "StringExtract"},
        {action_Pop, "Pop"},
        {action_ToInteger, "ToInteger"},
        {action_GetVariable, "GetVariable"},
        {action_SetVariable, "SetVariable"},
        {action_SetTarget2, "SetTarget2"},
        {action_StringAdd, "StringAdd"},
        {action_GetProperty, "GetProperty"},
        {action_SetProperty, "SetProperty"},
        {action_CloneSprite, "CloneSprite"},
        {action_RemoveSprite, "RemoveSprite"},
        {action_Trace, "Trace"},
        {action_StartDrag, "StartDrag"},
        {action_EndDrag, "EndDrag"},
        {action_StringLess, "StringLess"},
        {action_RandomNumber, "RandomNumber"},
        {action_MBStringLength, "MBStringLength"},
        {action_CharToAscii, "CharToAscii"},
        {action_AsciiToChar, "AsciiToChar"},
        {action_GetTime, "GetTime"},
        {action_MBStringExtract, "MBStringExtract"},
        {action_MBCharToAscii, "MBCharToAscii"},
        {action_MBAsciiToChar, "MBAsciiToChar"},
        {action_Delete, "Delete"},
        {action_Delete2, "Delete2"},
        {action_DefineLocal, "DefineLocal"},
        {action_CallFunction, "CallFunction"},
        {action_Return, "Return"},
        {action_Modulo, "Modulo"},
        {action_NewObject, "NewObject"},
        {action_DefineLocal2, "DefineLocal2"},
        {action_InitArray, "InitArray"},
        {action_Makehash, "Makehash"},
        {action_TypeOf, "TypeOf"},
        {action_TargetPath, "TargetPath"},
        {action_Enumerate, "Enumerate"},
        {action_Add2, "Add2"},
        {action_Less2, "Less2"},
        {action_Equals2, "Equals2"},
        {action_ToNumber, "ToNumber"},
        {action_ToString, "ToString"},
        {action_PushDuplicate, "PushDuplicate"},
        {action_StackSwap, "StackSwap"},
        {action_GetMember, "GetMember"},
        {action_SetMember, "SetMember"},
        {action_Increment, "Increment"},
        {action_Decrement, "Decrement"},
        {action_CallMethod, "CallMethod"},
        {action_NewMethod, "NewMethod"},
        {action_BitAnd, "BitAnd"},
        {action_BitOr, "BitOr"},
        {action_BitXor, "BitXor"},
        {action_BitLShift, "BitLShift"},
        {action_BitRShift, "BitRShift"},
        {action_BitURShift, "BitURShift"},
        {action_Call, "Call"},
    };
    // Indexes the table by name, so the check does not depend on the order of its rows. The
    // pointers refer to the rows of `actions` themselves.
    std::map<std::string, const ActionInfo *> by_name;
    for (const ActionInfo &a : actions)
        by_name[a.name] = &a;
    for (const auto &[emit, name] : plain) {
        SCOPED_TRACE(name);
        // This must stop the test, not just report: operator[] below would insert a null pointer
        // for an unknown name, and reading its `op` would crash.
        ASSERT_TRUE(by_name.count(name));
        ActionRecord *r = emit(nullptr);
        EXPECT_EQ(r->op, by_name[name]->op);
        EXPECT_EQ(r->len, 0);
        EXPECT_EQ(r->data, nullptr);
        swf_ActionFree(r);
    }

    ActionRecord *r = action_Stop(nullptr);
    // These four emitters add no record. They hand back the one they were given, so the list is
    // still the single Stop, as the check of `next` shows.
    for (auto same : {action_DefineFunction, action_Constantpool, action_With, action_setMarker})
        EXPECT_EQ(same(r), r);
    EXPECT_EQ(r->next, nullptr);
    swf_ActionFree(r);
}

// The action codes and names checked against the table of an independent
// SWF parser (Debian's yaswfp), which spells a few names its own way.
TEST(ActionTable, CodesAgreeWithYaswfp)
{
    // Python prints one "code name" pair per line, which the loop below reads back as an integer
    // and a word.
    testutil::RunResult r =
        testutil::run({testutil::python(), "-c",
                       "from yaswfp import swfparser\n"
                       "for code, name in sorted(swfparser.ACTION_NAMES.items()): print(code, name)\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, std::string> theirs;
    std::istringstream in(r.out);
    int code;
    std::string name;
    while (in >> code >> name)
        theirs[code] = name;
    // Guards against a run that ends with status 0 but prints little that can be parsed. Without
    // it, such a run would show up as a long row of unknown codes.
    ASSERT_GT(theirs.size(), 90u);

    // Our name on the left, yaswfp's on the right, for the rows where adding the "Action" prefix
    // and ignoring case is not enough to make them equal.
    const std::map<std::string, std::string> spelt = {
        {"PreviousFrame", "ActionPrevFrame"},
        {"ToggleQuality", "ActionToggleQualty"},
        {"Makehash", "ActionInitObject"},
    };
    // Both names are folded to lower case before the comparison, because the two tables differ in
    // capitals: GotoLabel here is ActionGoToLabel there, and GetUrl is ActionGetURL. The cast to
    // unsigned char is needed because std::tolower is undefined for negative values other than
    // EOF.
    auto lower = [](std::string s) {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Collects the codes met so far; insert reports false for a second row with the same code. Row
    // 0, End, is checked by itself, and the loop starts behind it.
    std::set<int> codes;
    EXPECT_EQ(actions[0].op, 0);
    EXPECT_STREQ(actions[0].name, "End");
    for (size_t i = 1; i < std::size(actions); i++) {
        const ActionInfo &a = actions[i];
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(codes.insert(a.op).second) << "code used twice";
        ASSERT_TRUE(theirs.count(a.op)) << "code " << int(a.op) << " unknown to yaswfp";
        // at() is used because `spelt` is const, and the count before it keeps at() from throwing
        // for the names that are spelt alike.
        std::string want = spelt.count(a.name) ? spelt.at(a.name) : std::string("Action") + a.name;
        EXPECT_EQ(lower(theirs[a.op]), lower(want));
        // Codes of 0x80 and above carry an operand; only those have formats.
        if (a.op < 0x80) {
            EXPECT_STREQ(a.flags, "");
        }
        EXPECT_GE(a.version, 3);
        EXPECT_LE(a.version, 6);
    }
}

// A letter names one kind of operand piece, and OpAdvance tells how many bytes that piece covers
// at the start of the given data. Several operands here have bytes left over on purpose, to show
// that the size comes from the piece and not from the buffer.
TEST(ActionOperands, LetterSizes)
{
    struct Case {
        char letter;
        Bytes operand;
        int size;
    };
    // For 'p' the type byte is part of the size: type 0 with "ab" and its NUL covers 4, and the 7
    // behind it is left alone. An unknown type such as 10 covers just its type byte, and an
    // unknown letter such as 'x' covers nothing. For '{' the first case adds up as name 2,
    // parameter count 2, one parameter 2 and code size 2, which makes 8.
    const std::vector<Case> cases = {
        {'f', {1, 2, 3}, 2},
        {'b', {1, 2}, 2},
        {'o', {1, 2}, 2},
        {'C', {1, 0}, 2},
        {'m', {1}, 1},
        {'r', {1}, 1},
        {'s', {1}, 1},
        {'c', {'a', 'b', 0, 'c'}, 3},
        {'l', {0, 'x'}, 1},
        {'t', {'t', 0}, 2},
        {'u', {'u', 'r', 'l', 0}, 4},
        // f, NUL, one parameter, a, NUL, the code size
        {'{', {'f', 0, 1, 0, 'a', 0, 9, 0}, 8},
        {'{', {0, 0, 0, 5, 0}, 5},
        {'p', {0, 'a', 'b', 0, 7}, 4},
        {'p', {1, 0, 0, 0, 0}, 5},
        {'p', {2}, 1},
        {'p', {3}, 1},
        {'p', {4, 1}, 2},
        {'p', {5, 1}, 2},
        {'p', {6, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
        {'p', {7, 0, 0, 0, 0}, 5},
        {'p', {8, 1}, 2},
        {'p', {9, 1, 0}, 3},
        {'p', {10, 1, 2}, 1},
        {'x', {1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " " << testing::PrintToString(c.operand));
        // The form without a length trusts the data to be complete; the form with one must agree
        // with it as long as the whole piece is there.
        EXPECT_EQ(OpAdvance(c.letter, c.operand.data()), c.size);
        EXPECT_EQ(OpAdvance(c.letter, c.operand.data(), static_cast<int>(c.operand.size())), c.size);
    }
    // Within a bounded operand nothing is covered past its end: a string
    // without its NUL covers what is left.
    const Bytes cut = {'a', 'b', 'c'};
    EXPECT_EQ(OpAdvance('c', cut.data(), 3), 3);
    EXPECT_EQ(OpAdvance('p', Bytes{0, 'a', 'b'}.data(), 3), 3);
    EXPECT_EQ(OpAdvance('p', Bytes{6, 0, 0}.data(), 3), 3);
    EXPECT_EQ(OpAdvance('f', cut.data(), 1), 1);
    // The parameter count says 200, but just one name follows. Name, count and that parameter use
    // up all 6 bytes, and the walk has to end there instead of looking for the other 199 or the
    // code size.
    EXPECT_EQ(OpAdvance('{', Bytes{'f', 0, 200, 0, 'a', 0}.data(), 6), 6);
    EXPECT_EQ(OpAdvance('m', cut.data(), 0), 0);
}

// Writes a list, reads it back and compares both the bytes and the records. The records matter
// too: equal bytes alone would not show that the reader set `parent` and `prev` correctly.
TEST(ActionList, ReadBackAsWritten)
{
    ActionRecord *r = action_GotoFrame(nullptr, 4);
    r = action_PushString(r, "text");
    r = action_PushDouble(r, -0.5);
    r = action_Call(r);
    r = action_Trace(r);
    r = action_End(r);
    Bytes bytes = written(r);
    ActionRecord *back = read_list(bytes);
    EXPECT_EQ(written(back), bytes);
    // `r` is the last record emitted, so the walk starts from its `parent`; `back` is already the
    // head of its list.
    std::vector<ActionRecord *> a = records(r->parent), b = records(back);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i]->op, b[i]->op);
        EXPECT_EQ(operand(a[i]), operand(b[i]));
        EXPECT_EQ(b[i]->parent, back);
        EXPECT_EQ(b[i]->prev, i ? b[i - 1] : nullptr);
    }
    swf_ActionFree(r);
    swf_ActionFree(back);
}

// The reader ends a list behind the first End it meets. When the data runs out before that, it
// adds an End of its own and complains on standard error, so a list that was read ends with End in
// either case.
TEST(ActionList, ReadingStopsAtEndOrAtTheEndOfTheData)
{
    struct Case {
        const char *what;
        Bytes bytes;
        U32 start;
        std::vector<Bytes> list; // code, then the operand, per record
        U32 stopped;
        bool complains;
    };
    // For the operand cut short, the length says 5 but two bytes are left: the record keeps 7 and
    // 1, and the position is 5, the end of the data. A code with half a length field uses up that
    // byte too and gets no operand. The zero length is well formed: three header bytes, then a
    // real End, so the position is 4 and nothing is reported.
    const std::vector<Case> cases = {
        {"stops after the first End", {0x07, 0x00, 0x06, 0x00}, 0, {{0x07}, {0x00}}, 2, false},
        {"from the read position", {0x01, 0x00, 0x06, 0x00}, 2, {{0x06}, {0x00}}, 4, false},
        {"an End is added when the data ends", {0x07, 0x06}, 0, {{0x07}, {0x06}, {0x00}}, 2, true},
        {"no data at all", {}, 0, {{0x00}}, 0, true},
        {"an operand cut short keeps its bytes", {0x96, 5, 0, 7, 1}, 0, {{0x96, 7, 1}, {0x00}}, 5, true},
        {"an operand code without its length", {0x96, 1}, 0, {{0x96}, {0x00}}, 2, true},
        {"a zero length", {0x96, 0, 0, 0}, 0, {{0x96}, {0x00}}, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        U32 stopped = 0;
        CaptureStderr();
        ActionRecord *first = read_list(c.bytes, c.start, &stopped);
        std::string err = GetCapturedStderr();
        std::vector<Bytes> got;
        for (ActionRecord *r : records(first)) {
            // Puts code and operand together without the length field, which is the form of the
            // expected lists. A record without operand is a single byte and must have null data as
            // well.
            Bytes rec = {r->op};
            Bytes op = operand(r);
            rec.insert(rec.end(), op.begin(), op.end());
            got.push_back(rec);
            if (!r->len) {
                EXPECT_EQ(r->data, nullptr);
            }
        }
        EXPECT_EQ(got, c.list);
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(!err.empty(), c.complains) << err;
        // Holds for an End that was read and for one that was added. records() cannot be empty
        // here, since even empty data gives one End, so back() is valid.
        ActionRecord *last = records(first).back();
        EXPECT_EQ(last->op, 0);
        EXPECT_EQ(last->len, 0);
        swf_ActionFree(first);
    }
}

TEST(ActionList, FreeingAndMessages)
{
    // Freeing a null list does nothing and must not crash.
    swf_ActionFree(nullptr);
    // The record lives on the stack and its `parent` is null. swf_ActionFree finds the list
    // through `parent`, so here it has to warn and return without releasing anything. The warning
    // is compared exactly and has no line end.
    ActionRecord orphan{};
    CaptureStderr();
    swf_ActionFree(&orphan);
    EXPECT_EQ(GetCapturedStderr(), "Warning: freeing zero action (no parent)");

    // A null record writes nothing.
    Tag *t = make_tag(TAG_DOACTION);
    swf_ActionSet(t, nullptr);
    EXPECT_EQ(t->len, 0u);
    free_tag(t);

    // The common step takes over a heap operand, or gives zeroed storage.
    ActionRecord *r = swf_AddActionTAG(nullptr, 0x96, heap_bytes({0, 'a', 0}), 3);
    // Null data with a length above 0 asks for a zeroed operand of that size, which the test can
    // compare because its content is defined.
    r = swf_AddActionTAG(r, 0x87, nullptr, 1);
    EXPECT_EQ(operand(r), Bytes{0});
    r = swf_AddActionTAG(r, 0x8e, nullptr, 12);
    EXPECT_EQ(operand(r), Bytes(12, 0));
    EXPECT_EQ(written(r),
              (Bytes{0x96, 3, 0, 0, 'a', 0, 0x87, 1, 0, 0, 0x8e, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    swf_ActionFree(r);
}

// The length field has 16 bits, so an operand holds at most 65535 bytes. A pushed string spends
// one on its type and one on its NUL, which leaves 65533 for the text. Index 0xfffe is the last
// byte and must be the NUL, or the string would run on past the operand.
TEST(ActionList, LongStringsAreCutToTheOperandField)
{
    std::string big(70000, 'q');
    CaptureStderr();
    ActionRecord *r = action_PushString(nullptr, big.c_str());
    ActionRecord *g = action_GetUrl(r, big.c_str(), "_blank");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("cut to 65533"), std::string::npos) << err;
    EXPECT_EQ(r->len, 0xffff);
    EXPECT_EQ(r->data[0], 0);
    EXPECT_EQ(r->data[0xfffe], 0);
    EXPECT_EQ(g->len, 0xffff);
    EXPECT_EQ(g->data[0xfffe], 0);
    // The list still reads back record by record.
    Bytes bytes = written(g);
    // The list was made without an End. Adding its byte here lets the reader finish normally, so
    // the count is 3: the Push, the GetUrl and this End.
    bytes.push_back(0);
    ActionRecord *back = read_list(bytes);
    EXPECT_EQ(records(back).size(), 3u);
    swf_ActionFree(back);
    swf_ActionFree(r);
}

// Offsets and counts stored by action_fixjump, for targets before and after
// the branch.
TEST(ActionFixjump, ForwardAndBackward)
{
    // A branch offset counts bytes from the end of the branch record to the start of the target.
    // Jumping over A and B gives 1 + 7 = 8. A Jump is 5 bytes long, so jumping to itself gives -5,
    // and jumping back from behind B to A gives -(1 + 7 + 5) = -13, which is stored as f3 ff. The
    // two frame waits count records instead: from before A to D is 3.
    struct Case {
        const char *what;
        // The emitters are called with 77, a value that no expected offset or count has, so an
        // operand that was not patched is noticed. The GotoFrame case relies on the 77 still being
        // there.
        std::function<ActionRecord *(ActionRecord *)> branch;
        int target;    // index in the list A B C D around the branch, or -1 for the branch itself
        int branch_at; // where the branch stands among them
        Bytes operand;
    };
    // The list: records A (Stop, 1 byte), B (PushString "ab", 7), C (Stop,
    // 1), D (End, 1), with the branch inserted before the record at
    // branch_at.
    const std::vector<Case> cases = {
        {"Jump to the record after it", [](ActionRecord *p) { return action_Jump(p, 77); }, 0, 0, {0, 0}},
        {"Jump over two records", [](ActionRecord *p) { return action_Jump(p, 77); }, 2, 0, {8, 0}},
        {"Jump to itself", [](ActionRecord *p) { return action_Jump(p, 77); }, -1, 1, {0xfb, 0xff}},
        {"Jump back", [](ActionRecord *p) { return action_Jump(p, 77); }, 0, 2, {0xf3, 0xff}},
        {"If forward", [](ActionRecord *p) { return action_If(p, 77); }, 3, 1, {8, 0}},
        {"If back", [](ActionRecord *p) { return action_If(p, 77); }, 2, 3, {0xfa, 0xff}},
        {"WaitForFrame skips records",
         [](ActionRecord *p) { return action_WaitForFrame(p, 9, 77); },
         3,
         0,
         {9, 0, 3}},
        {"WaitForFrame2 skips records",
         [](ActionRecord *p) { return action_WaitForFrame2(p, 77); },
         2,
         1,
         {1}},
        {"other codes stay as they are",
         [](ActionRecord *p) { return action_GotoFrame(p, 77); },
         3,
         0,
         {77, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::function<ActionRecord *(ActionRecord *)>> make = {
            action_Stop, [](ActionRecord *p) { return action_PushString(p, "ab"); }, action_Stop, action_End};
        // The list has to be built in its final order, since the offset depends on the records
        // that lie between branch and target.
        make.insert(make.begin() + c.branch_at, c.branch);
        ActionRecord *last = nullptr;
        std::vector<ActionRecord *> list;
        for (auto &m : make)
            list.push_back(last = m(last));
        ActionRecord *branch = list[static_cast<size_t>(c.branch_at)];
        // Taking the branch out of the vector, not out of the list itself, lets `target` index A B
        // C D in the same way wherever the branch stands.
        list.erase(list.begin() + c.branch_at);
        ActionRecord *target = c.target < 0 ? branch : list[static_cast<size_t>(c.target)];
        CaptureStderr();
        action_fixjump(branch, target);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(operand(branch), c.operand);
        swf_ActionFree(last);
    }
}

// When no valid value can be stored, action_fixjump reports it on standard error and leaves the
// operand as it was. The 7 and 5 given to the emitters serve to show that.
TEST(ActionFixjump, TargetsItCannotReach)
{
    ActionRecord *jump = action_Jump(nullptr, 7);
    action_End(jump);
    ActionRecord *other = action_Stop(nullptr);
    // `other` is a record of a different list, so walking the list of the jump never meets it. A
    // null target is reported with the same message.
    for (ActionRecord *target : {other, static_cast<ActionRecord *>(nullptr)}) {
        CaptureStderr();
        action_fixjump(jump, target);
        EXPECT_EQ(GetCapturedStderr(), "action_fixjump: couldn't find second tag\n");
        EXPECT_EQ(operand(jump), (Bytes{7, 0}));
    }
    swf_ActionFree(other);

    // An offset beyond 16 bits is not stored wrapped.
    std::string big(20000, 'x');
    // Emitting behind `jump` puts the new records between it and its End. Each Push takes 3 header
    // bytes, a type, 20000 letters and a NUL, 20005 in all; two of them make the 40010 in the
    // message, beyond the signed 16-bit limit of 32767.
    ActionRecord *r = action_PushString(jump, big.c_str());
    r = action_PushString(r, big.c_str());
    r = action_Stop(r);
    CaptureStderr();
    action_fixjump(jump, r);
    EXPECT_EQ(GetCapturedStderr(), "action_fixjump: branch offset 40010 does not fit in 16 bits\n");
    EXPECT_EQ(operand(jump), (Bytes{7, 0}));

    // A frame wait cannot skip backwards.
    ActionRecord *wait = action_WaitForFrame2(r, 5);
    CaptureStderr();
    action_fixjump(wait, r);
    EXPECT_NE(GetCapturedStderr(), "");
    EXPECT_EQ(operand(wait), Bytes{5});
    // `jump` is the head of the list that now also holds the two Push records, the Stop and the
    // wait, so this one call releases them all.
    swf_ActionFree(jump);
}

// A list with a string of every kind: URL and window, target, constant
// pool, two pushed strings in one Push, a label.
ActionRecord *strings_list()
{
    // The result has seven records, and the counts in the enumeration tests depend on that. The
    // pool operand is a 16-bit count of 3 and three strings with their NULs: 2 + 4 + 4 + 4 = 14
    // bytes. The function returns the End record, so callers reach the start through `parent`.
    ActionRecord *r = action_GetUrl(nullptr, "http://a", "_self");
    r = action_SetTarget(r, "/clip");
    r = swf_AddActionTAG(r, 0x88, heap_bytes({3, 0, 'o', 'n', 'e', 0, 't', 'w', 'o', 0, 's', 'i', 'x', 0}),
                         14);
    r = swf_AddActionTAG(r, 0x96, heap_bytes({0, 'p', 0, 0, 'q', 0}), 6);
    r = action_GotoLabel(r, "lab");
    r = action_PushInt(r, 5);
    return action_End(r);
}

// The callback receives nothing but the text, so what it has seen and what it should answer are
// kept at file scope. A test has to set or clear both before it enumerates, because they keep
// their content from one test to the next.
std::vector<std::string> offered;
std::map<std::string, std::string> replacements;

// Records each string offered and returns null to keep it, or its replacement. The pointer
// returned belongs to the map entry, so `replacements` must not change while an enumeration is
// running.
const char *remember(const char *text)
{
    offered.emplace_back(text);
    auto it = replacements.find(text);
    return it == replacements.end() ? nullptr : it->second.c_str();
}

TEST(ActionEnumerate, FlagsChooseTheStringsOffered)
{
    struct Case {
        int flags;
        std::vector<std::string> offered;
    };
    // Bit 1 chooses URLs, bit 2 targets, and bit 4 the constant pool and pushed strings; 7 is all
    // three together. With every bit set, the window "_self", the second pushed string "q" and the
    // label "lab" are still not offered.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"http://a"}},
        {2, {"/clip"}},
        {4, {"one", "two", "six", "p"}},
        {7, {"http://a", "/clip", "one", "two", "six", "p"}},
    };
    // With no replacements, remember() answers null each time, which is what lets the list be
    // compared with `before` after the loop.
    replacements.clear();
    ActionRecord *list = strings_list();
    Bytes before = written(list);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        offered.clear();
        // The result is the number of records walked, not of strings offered, so it is 7 even with
        // flags 0.
        EXPECT_EQ(swf_ActionEnumerate(list->parent, remember, c.flags), 7);
        EXPECT_EQ(offered, c.offered);
    }
    EXPECT_EQ(written(list), before);
    offered.clear();
    // The three calls correspond to the flags 1, 2 and 4. `offered` is not cleared between them,
    // so together they give the same sequence as flags 7 does here.
    swf_ActionEnumerateURLs(list->parent, remember);
    swf_ActionEnumerateTargets(list->parent, remember);
    swf_ActionEnumerateStrings(list->parent, remember);
    EXPECT_EQ(offered, (std::vector<std::string>{"http://a", "/clip", "one", "two", "six", "p"}));
    // Walking starts at the record given.
    offered.clear();
    EXPECT_EQ(swf_ActionEnumerate(list->parent->next, remember, 7), 6);
    EXPECT_EQ(offered.front(), "/clip");
    EXPECT_EQ(swf_ActionEnumerate(nullptr, remember, 7), 0);
    swf_ActionFree(list);
}

TEST(ActionEnumerate, ReplacementsRebuildTheOperand)
{
    // The replacements cover a longer string, a shorter one in the middle of the pool, an empty
    // one and the first of two strings in one Push. Each operand has to be built again with a new
    // length while the parts around the string are kept.
    replacements = {{"http://a", "ftp://longer/"}, {"two", "2"}, {"/clip", ""}, {"p", "pushed"}};
    ActionRecord *list = strings_list();
    offered.clear();
    swf_ActionEnumerate(list->parent, remember, 7);
    // Strings after a replaced one are still offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"http://a", "/clip", "one", "two", "six", "p"}));
    // The new URL operand is 13 + 1 + 5 + 1 = 20 bytes, the pool 2 + 4 + 2 + 4 = 12, the Push 1 +
    // 7 + 3 = 11, and the empty target is just its NUL. The pool text is split into several
    // literals because "\0" directly followed by the digit 2 would be read as one octal escape.
    Bytes expected = cat_bytes({
        {0x83, 20, 0},
        str_bytes(std::string("ftp://longer/\0_self\0", 20)),
        {0x8b, 1, 0, 0},
        {0x88, 12, 0, 3, 0},
        str_bytes(std::string("one\0"
                              "2\0"
                              "six\0",
                              10)),
        {0x96, 11, 0, 0},
        str_bytes(std::string("pushed\0", 7)),
        {0, 'q', 0},
        {0x8c, 4, 0, 'l', 'a', 'b', 0},
        {0x96, 5, 0, 7, 5, 0, 0, 0},
        {0x00},
    });
    EXPECT_EQ(written(list), expected);
    swf_ActionFree(list);
    // Later tests share this map and would otherwise get these replacements as well.
    replacements.clear();
}

TEST(ActionEnumerate, OperandsReadFromFilesStayWithinTheirLength)
{
    replacements = {{"ab", "xyz"}};
    // A pushed string without its NUL, a pool that counts more strings than
    // it holds, an empty pool, a URL without NUL.
    Bytes bytes = {0x88, 5,    0, 9, 0,   'a', 'b',  0, 0x88, 2, 0,   0,
                   0,    0x83, 2, 0, 'a', 'b', 0x96, 3, 0,    0, 'a', 'b'};
    // The data has no End, so reading it produces a complaint. It is captured and dropped here,
    // because this test is about the operands.
    CaptureStderr();
    ActionRecord *list = read_list(bytes);
    GetCapturedStderr();
    offered.clear();
    swf_ActionEnumerate(list, remember, 7);
    // One "ab" each comes from the first pool, the URL and the Push. The first pool claims nine
    // strings, but the walk ends with its operand, and the empty pool offers nothing.
    EXPECT_EQ(offered, (std::vector<std::string>{"ab", "ab", "ab"}));
    // A rebuilt string gets its NUL even where the original had none: the URL operand grows from 2
    // bytes to 4 and the Push from 3 to 5. The pool keeps its stored count of 9, although it holds
    // one string.
    EXPECT_EQ(written(list),
              (Bytes{0x88, 6, 0,   9,   0,   'x', 'y',  'z', 0, 0x88, 2,   0,   0,   0, 0x83,
                     4,    0, 'x', 'y', 'z', 0,   0x96, 5,   0, 0,    'x', 'y', 'z', 0, 0x00}));
    swf_ActionFree(list);

    // A replacement that would make the operand longer than 16 bits is
    // refused.
    std::string huge(65534, 'h');
    // The new Push operand would need a type byte, 65534 letters, a NUL and the 3 bytes of "q",
    // which is 65539 and more than the 65535 a length can express. The record must then keep its
    // old operand, so the list is written as before.
    replacements = {{"p", huge}};
    list = strings_list();
    Bytes before = written(list);
    CaptureStderr();
    swf_ActionEnumerateStrings(list->parent, remember);
    EXPECT_NE(GetCapturedStderr().find("does not fit an action operand"), std::string::npos);
    EXPECT_EQ(written(list), before);
    swf_ActionFree(list);
    replacements.clear();
}

TEST(ActionDump, EveryOperandKind)
{
    // The pool has to come before the Push: the dump resolves lookups against it, printing
    // Lookup:1 as "bc" and Lookup16:0 as "a".
    ActionRecord *r = swf_AddActionTAG(nullptr, 0x88, heap_bytes({2, 0, 'a', 0, 'b', 'c', 0}), 7);
    // One Push with a value of each type from 0 to 9. Lookup 5 is beyond the two pool entries and
    // is printed without text, and the last byte, 0x0b, is not a known type. The double has its
    // high word first, 0x40040000, which is 2.5.
    Bytes push = {8, 1, 7, 3, 0, 0,    0, 5, 0, 4, 2,    2, 3, 9, 0, 0, 0, 's',
                  0, 1, 0, 0, 0, 0x3f, 6, 0, 0, 4, 0x40, 0, 0, 0, 0, 8, 5, 0x0b};
    r = swf_AddActionTAG(r, 0x96, heap_bytes(push), static_cast<U16>(push.size()));
    // The code size of 2 covers the next two records, GetVariable and Return, at one byte each.
    // The dump puts them in braces and indents them. The With below has size 1 and covers just the
    // Stop.
    r = swf_AddActionTAG(r, 0x9b, heap_bytes({'f', 0, 2, 0, 'x', 0, 'y', 0, 2, 0}), 10);
    r = action_GetVariable(r);
    r = action_Return(r);
    r = swf_AddActionTAG(r, 0x94, heap_bytes({1, 0}), 2);
    r = action_Stop(r);
    // Code 0x8e has no name in the dump, so its whole operand is printed as a remainder. Bytes
    // that cannot be printed appear as decimal escapes: 31 becomes \31. The GotoFrame further down
    // shows the same for a single byte, the 'z' left behind its two-byte frame number.
    r = swf_AddActionTAG(r, 0x8e, heap_bytes({'a', 1, 31}), 3);
    r = swf_AddActionTAG(r, 0x02, nullptr, 0);
    r = swf_AddActionTAG(r, 0x81, heap_bytes({5, 0, 'z'}), 3);
    r = action_GetUrl(r, "u", "t");
    r = action_WaitForFrame(r, 3, 1);
    r = action_WaitForFrame2(r, 2);
    r = action_Jump(r, -5);
    r = action_If(r, 12);
    r = action_SetTarget(r, "m");
    r = action_StoreRegister(r, 1);
    r = action_GetUrl2(r, 2);
    r = action_GotoFrame2(r, 1);
    r = action_End(r);
    const std::string expected =
        "| (    7 bytes) action: Constantpool(2 entries) String:\"a\" String:\"bc\"\n"
        "| (   36 bytes) action: Push Lookup:1 (\"bc\") int:3 bool:false register:2 NULL Undefined"
        " Lookup16:0 (\"a\") String:\"s\" Float:0.500000 double:2.500000 Lookup:5 UNKNOWN[0b]\n"
        "| (   10 bytes) action: DefineFunction f(x, y) codesize:2 \n"
        "|                       {\n"
        "| (    0 bytes) action:     GetVariable\n"
        "| (    0 bytes) action:     Return\n"
        "|                       }\n"
        "| (    2 bytes) action: With codesize:1 \n"
        "|                       {\n"
        "| (    0 bytes) action:     Stop\n"
        "|                       }\n"
        "| (    3 bytes) action: unknown[8e] (remainder of 3 bytes:\"a\\1\\31\")\n"
        "| (    0 bytes) action: unknown[02]\n"
        "| (    3 bytes) action: GotoFrame 5 (remainder of 1 bytes:\"z\")\n"
        "| (    4 bytes) action: GetUrl URL:\"u\" Label:\"t\"\n"
        "| (    3 bytes) action: WaitForFrame 3 +1\n"
        "| (    1 bytes) action: WaitForFrame2 +2\n"
        "| (    2 bytes) action: Jump -5\n"
        "| (    2 bytes) action: If 12\n"
        "| (    2 bytes) action: SetTarget Target:\"m\"\n"
        "| (    1 bytes) action: StoreRegister 1\n"
        "| (    1 bytes) action: GetUrl2 2\n"
        "| (    1 bytes) action: GotoFrame2 1\n"
        "| (    0 bytes) action: End\n";
    EXPECT_EQ(dumped(r->parent, "|"), expected);
    // From a record inside the list to its end, without prefix.
    EXPECT_EQ(dumped(r->prev, nullptr), " (    1 bytes) action: GotoFrame2 1\n (    0 bytes) action: End\n");
    swf_ActionFree(r);
}

// The dump has no end markers to go by: it opens a block at DefineFunction or With and closes it
// once records adding up to the code size have passed.
TEST(ActionDump, Blocks)
{
    struct Case {
        const char *what;
        Bytes bytes;
        std::string text;
    };
    // In the first case the body of g is the record of h, 3 + 6 bytes, and a Stop, which makes its
    // 10. The Stop also completes h, so both braces close behind it, the inner one first. In the
    // third case a Push of 4 bytes stands in a block of 1: the dump prints an error in place of
    // the closing brace and goes on without the indent.
    const std::vector<Case> cases = {
        {"two blocks closing after one record",
         {0x9b, 6, 0, 'g', 0, 0, 0, 10, 0, 0x9b, 6, 0, 'h', 0, 0, 0, 1, 0, 0x07, 0x00},
         "| (    6 bytes) action: DefineFunction g() codesize:10 \n"
         "|                       {\n"
         "| (    6 bytes) action:     DefineFunction h() codesize:1 \n"
         "|                           {\n"
         "| (    0 bytes) action:         Stop\n"
         "|                           }\n"
         "|                       }\n"
         "| (    0 bytes) action: End\n"},
        {"an empty body closes at once",
         {0x9b, 5, 0, 0, 0, 0, 0, 0, 0x00},
         "| (    5 bytes) action: DefineFunction () codesize:0 \n"
         "|                       {\n"
         "|                       }\n"
         "| (    0 bytes) action: End\n"},
        {"a record that runs past its block",
         {0x94, 2, 0, 1, 0, 0x96, 1, 0, 2, 0x07, 0x00},
         "| (    2 bytes) action: With codesize:1 \n"
         "|                       {\n"
         "| (    1 bytes) action:     Push NULL\n"
         "===== Error: Oplength errors =====\n"
         "| (    0 bytes) action: Stop\n"
         "| (    0 bytes) action: End\n"},
        {"With prints operand bytes beyond its size",
         {0x94, 4, 0, 0, 0, 0xab, 0x01, 0x00},
         "| (    4 bytes) action: With codesize:0 [ab][01]\n"
         "|                       {\n"
         "|                       }\n"
         "| (    0 bytes) action: End\n"},
        {"operands read from a file stay within their length",
         {0x96, 3, 0, 0, 'a', 'b', 0x88, 5,    0, 9, 0,   'x', 'y', 0,
          0x96, 4, 0, 8, 0,   8,   1,    0x9b, 3, 0, 'f', 0,   9,   0x00},
         "| (    3 bytes) action: Push String:\"ab\"\n"
         "| (    5 bytes) action: Constantpool(9 entries) String:\"xy\"\n"
         "| (    4 bytes) action: Push Lookup:0 (\"xy\") Lookup:1\n"
         "| (    3 bytes) action: DefineFunction f() codesize:0 \n"
         "|                       {\n"
         "|                       }\n"
         "| (    0 bytes) action: End\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ActionRecord *r = read_list(c.bytes);
        EXPECT_EQ(dumped(r, "|"), c.text);
        swf_ActionFree(r);
    }
}

// Each With is 5 bytes long and claims 100, while the 15 records behind the first and the End come
// to 76 bytes. So no block closes before the list ends, and the depth just grows.
TEST(ActionDump, NestingIsBounded)
{
    ActionRecord *r = nullptr;
    for (int i = 0; i < 16; i++)
        r = swf_AddActionTAG(r, 0x94, heap_bytes({100, 0}), 2);
    r = action_End(r);
    std::string text = dumped(r->parent, "");
    // Equal first and last positions mean that the message does not appear twice. They would also
    // be equal if it were missing, which the search for `deepest` below rules out.
    EXPECT_EQ(text.find("Error: nested too deep"), text.rfind("Error: nested too deep"));
    // 60 spaces are 15 levels of 4. The sixteenth With is printed at that depth but opens no
    // further block, so the End behind it has the same indent.
    std::string deepest =
        " (    2 bytes) action:" + std::string(60, ' ') + " With codesize:100 Error: nested too deep\n\n";
    EXPECT_NE(text.find(deepest), std::string::npos) << text;
    EXPECT_NE(text.find(" (    0 bytes) action:" + std::string(60, ' ') + " End\n"), std::string::npos)
        << text;
    swf_ActionFree(r);
}

std::string compiler_errors;

// Stands in for the compiler's error and warning output and keeps the messages, one per line. Text
// beyond 511 characters is cut by vsnprintf. Messages add up until a test clears the string.
__attribute__((format(printf, 1, 2))) void collect(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    compiler_errors += buf;
    compiler_errors += "\n";
}

TEST(ActionCompile, SourceBecomesAListEndingWithEnd)
{
    // Both hooks are global to the compiler, so they are set back to null at the end of the test.
    SWF_error = collect;
    SWF_warn = collect;
    for (int version : {4, 5, 6, 8}) {
        SCOPED_TRACE(version);
        const char *source = "x = 1; trace(x + 2);";
        unsigned char *bytes = nullptr;
        int length = 0;
        // The compiler's raw output is the reference for the list. It is returned in a heap buffer
        // that the test frees once it has copied the bytes.
        ASSERT_EQ(compileSWFActionCode(source, version, &bytes, &length), 1);
        Bytes expected(bytes, bytes + length);
        std::free(bytes);
        // The raw code does not end with End, but swf_ActionCompile adds one, so the byte is
        // appended here before the comparison.
        expected.push_back(0);

        ActionRecord *list = swf_ActionCompile(source, version);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(written(list), expected);
        EXPECT_EQ(records(list).back()->op, 0);
        swf_ActionFree(list);
    }
    // Empty programs are a list of only End.
    for (const char *source : {"", "// nothing\n", "/* nothing */", "  \n"}) {
        for (int version : {4, 6}) {
            SCOPED_TRACE(testing::Message() << '"' << source << "\" at " << version);
            ActionRecord *list = swf_ActionCompile(source, version);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(written(list), Bytes{0x00});
            swf_ActionFree(list);
        }
    }
    // Drops whatever earlier compilations reported, so that text found below can only come from
    // the two faulty programs. Both must give a null list, and there is nothing to free.
    compiler_errors.clear();
    EXPECT_EQ(swf_ActionCompile("x = ;", 6), nullptr);
    EXPECT_EQ(swf_ActionCompile("x = ;", 4), nullptr);
    EXPECT_NE(compiler_errors, "");
    SWF_error = nullptr;
    SWF_warn = nullptr;
}

// Compiling straight into a tag has to give the same bytes as compiling to a list and writing
// that, End included.
TEST(ActionCompile, IntoATagAsTheListWouldBeWritten)
{
    SWF_error = collect;
    SWF_warn = collect;
    const struct {
        const char *source;
        int version;
    } cases[] = {{"x = 1; trace(x + 2);", 4},
                 {"", 6},
                 {"function f(a) { return a * 2; } f(3);", 6},
                 {"for (i = 0; i < 3; i++) { s = \"a\" + i; } with (s) { z = 1; }", 8}};
    for (const auto &c : cases) {
        // Each source is compiled at its own version and again at 8, so the version-4 program also
        // passes through the newer setting. For the last source both are 8.
        for (int version : {c.version, 8}) {
            const char *source = c.source;
            SCOPED_TRACE(testing::Message() << '"' << source << "\" at " << version);
            ActionRecord *list = swf_ActionCompile(source, version);
            ASSERT_NE(list, nullptr);
            Bytes expected = written(list);
            swf_ActionFree(list);
            // The tag is made outside any movie, with null for its predecessor, and is therefore
            // deleted with a null list below.
            Tag *tag = swf_InsertTag(nullptr, TAG_DOACTION);
            EXPECT_TRUE(swf_ActionCompileInto(tag, source, version));
            EXPECT_EQ(Bytes(tag->data, tag->data + tag->len), expected);
            swf_DeleteTag(nullptr, tag);
        }
    }
    Tag *tag = swf_InsertTag(nullptr, TAG_DOACTION);
    // When compiling fails, the tag must stay empty and not be left with part of a program.
    EXPECT_FALSE(swf_ActionCompileInto(tag, "x = ;", 6));
    EXPECT_EQ(tag->len, 0u);
    swf_DeleteTag(nullptr, tag);
    SWF_error = nullptr;
    SWF_warn = nullptr;
}

} // namespace
