// Button tag bodies: records of both button generations, conditions, and
// the offsets that post-processing patches into DefineButton2, also as
// Debian's yaswfp reads them.
#include "swftest.h"

#include "swf/actions.h"
#include "swf/buttons.h"
#include "tests/support/testutil.h"

#include <string>

using namespace swftest;

namespace
{

const Bytes kStop = {0x07, 0x00};                             // Stop, End
const Bytes kSetTarget = {0x8b, 0x02, 0x00, 'a', 0x00, 0x00}; // SetTarget "a", End

// Reads two bytes, low byte first, without moving the tag's read position: 0x0a 0x00 gives 10. The
// caller must keep at + 1 below the body's length.
U16 u16_at(const Tag *t, size_t at)
{
    return static_cast<U16>(t->data[at] | t->data[at + 1] << 8);
}

// A DefineButton2 with one up record and the given conditions, each with its
// action list.
Tag *button2(const std::vector<std::pair<U16, Bytes>> &conditions, bool post = true)
{
    Tag *t = make_tag(TAG_DEFINEBUTTON2, {0x0c, 0x00});
    swf_ButtonSetFlags(t, 0);
    swf_ButtonSetRecord(t, BS_UP, 3, 1, nullptr, nullptr);
    // The zero byte ends the record list; the conditions follow it directly.
    swf_SetU8(t, 0);
    for (auto &c : conditions) {
        swf_ButtonSetCondition(t, c.first);
        swf_SetBlock(t, c.second.data(), static_cast<int>(c.second.size()));
    }
    // The action offset and the condition sizes are filled in only here. With post false the
    // offset stays 0, which NoListToRead relies on.
    if (post)
        swf_ButtonPostProcess(t, static_cast<int>(conditions.size()));
    return t;
}

TEST(Button2, OneRecordOneCondition)
{
    Tag *t = button2({{0x0008, kStop}});
    // id, flags, action offset 10 (body byte 3 to the first condition),
    // record: state, id, layer, unit matrix, unit colour transform, end 0,
    // condition: size 0 (the last), bits, actions.
    EXPECT_EQ(tag_bytes(t), (Bytes{0x0c, 0x00, 0x00, 0x0a, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x08, 0x00, 0x07, 0x00}));
    // Post-processing has to leave the read position at the start of the body for whoever reads
    // the tag next.
    EXPECT_EQ(t->pos, 0u);
    free_tag(t);
}

TEST(Button2, EveryConditionButTheLastGetsItsSize)
{
    // Walks the conditions as a reader would, each size being the distance to the next one. The
    // header takes 5 bytes, the record 7 and its end 1, so the first condition is at 13. Its size
    // is 4 + 6 = 10, the second at 23 has 4 + 2 = 6, and the third at 29 ends the body at 35.
    Tag *t = button2({{0x0001, kSetTarget}, {0x0002, kStop}, {0x0400, kStop}});
    // The offset counts from its own first byte, which is byte 3 of the body.
    const size_t first = 3 + u16_at(t, 3);
    EXPECT_EQ(first, 13u);
    EXPECT_EQ(u16_at(t, first), 4 + kSetTarget.size());
    const size_t second = first + u16_at(t, first);
    EXPECT_EQ(u16_at(t, second + 2), 0x0002);
    EXPECT_EQ(u16_at(t, second), 4 + kStop.size());
    const size_t third = second + u16_at(t, second);
    EXPECT_EQ(u16_at(t, third + 2), 0x0400);
    // A size of 0 marks the last condition, so its end is known only from the tag's length.
    EXPECT_EQ(u16_at(t, third), 0);
    EXPECT_EQ(third + 4 + kStop.size(), t->len);
    free_tag(t);

    // Without conditions the offset still points behind the records.
    t = button2({});
    EXPECT_EQ(u16_at(t, 3), 10);
    free_tag(t);
}

TEST(Button2, RecordsWithTransforms)
{
    // Factors in the matrix are 16.16 fixed point, so 0x10000 is 1; in the colour transform 256 is
    // 1, and 128 halves its channel.
    Matrix m = {0x10000, 0, 40, 0, 0x10000, 20};
    CXForm cx = {128, 0, 256, 0, 256, 0, 256, 0};
    Tag *t = make_tag(TAG_DEFINEBUTTON2, {0x01, 0x00});
    swf_ButtonSetFlags(t, 1);
    swf_ButtonSetRecord(t, BS_UP | BS_HIT, 2, 5, &m, &cx);
    swf_ButtonSetRecord(t, BS_DOWN, 4, 6, nullptr, nullptr);
    swf_SetU8(t, 0);
    swf_ButtonSetCondition(t, 0x0008);
    swf_SetBlock(t, kStop.data(), 2);
    swf_ButtonPostProcess(t, 1);

    Tag *expect = make_tag(TAG_DEFINEBUTTON2, {0x01, 0x00, 0x01});
    // The expected records go into a scratch tag first, because the offset written ahead of them
    // depends on their length, and that depends on the bit-packed matrix and colour transform. The
    // state byte 0x09 is up (1) plus hit (8).
    Tag *records = make_tag(TAG_DEFINEBUTTON2, {0x09, 0x02, 0x00, 0x05, 0x00});
    swf_SetMatrix(records, &m);
    swf_SetCXForm(records, &cx, 1);
    // The second record: state down (4), id 4, layer 6, an empty matrix and an empty colour
    // transform, then the zero that ends the list.
    swf_SetBlock(records, Bytes{0x04, 0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00}.data(), 8);
    // The 2 covers the offset field itself; the end byte is already counted in the records.
    U16 offset = static_cast<U16>(2 + records->len);
    swf_SetU16(expect, offset);
    swf_SetBlock(expect, records->data, static_cast<int>(records->len));
    swf_SetBlock(expect, Bytes{0x00, 0x00, 0x08, 0x00, 0x07, 0x00}.data(), 6);
    EXPECT_EQ(tag_bytes(t), tag_bytes(expect));
    free_tag(records);
    free_tag(expect);
    free_tag(t);
}

TEST(Button1, RecordsWithoutColourAndNoPatching)
{
    Tag *t = make_tag(TAG_DEFINEBUTTON, {0x02, 0x00});
    swf_ButtonSetFlags(t, 1); // DefineButton has no flags
    swf_ButtonSetRecord(t, BS_UP | BS_OVER | BS_DOWN | BS_HIT, 7, 1, nullptr, nullptr);
    swf_SetU8(t, 0);
    swf_SetBlock(t, kStop.data(), 2);
    // Taken before post-processing to show that the call changes nothing: a DefineButton body has
    // neither an offset nor condition sizes, and its actions follow the records' end byte
    // directly.
    Bytes before = tag_bytes(t);
    swf_ButtonPostProcess(t, 1);
    EXPECT_EQ(tag_bytes(t), before);
    EXPECT_EQ(before, (Bytes{0x02, 0x00, 0x0f, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00}));
    free_tag(t);
}

TEST(Button2, ShortAndForeignBodiesStayInBounds)
{
    // A button record with a filter list and a blend mode (as later player
    // versions write them) is stepped over as a whole.
    Tag *t = make_tag(TAG_DEFINEBUTTON2, {0x01, 0x00, 0x00, 0x00, 0x00});
    // State 0x31 is up (0x01) with the flags for a filter list (0x10) and a blend mode (0x20). The
    // last two bytes are the filter count 1 and the type of the blur whose body comes next.
    swf_SetBlock(t, Bytes{0x31, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}.data(), 9);
    swf_SetBlock(t, Bytes(9, 0x00).data(), 9); // blur: blurx, blury, passes 0
    swf_SetU8(t, 3);                           // blend mode
    swf_SetU8(t, 0);
    swf_ButtonSetCondition(t, 0x0008);
    swf_SetBlock(t, kStop.data(), 2);
    swf_ButtonPostProcess(t, 1);
    // The one condition takes 6 bytes: size, bits and two action bytes. The body is 31 bytes long,
    // so the condition starts at 25 and the offset is 25 - 3 = 22. Stopping early inside the
    // filter or at the blend mode would give a smaller number.
    EXPECT_EQ(u16_at(t, 3), t->len - 6 - 3);
    free_tag(t);

    // A body cut inside its records: nothing is written out of bounds.
    testing::internal::CaptureStderr();
    // The body ends after the first byte of the record's id, while the call asks for three
    // conditions. Messages are captured but not compared; what counts is that the length stays 7.
    t = make_tag(TAG_DEFINEBUTTON2, {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02});
    swf_ButtonPostProcess(t, 3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(t->len, 7u);
    free_tag(t);
}

// The codes of an action list, End included.
std::vector<int> codes(ActionRecord *r)
{
    std::vector<int> out;
    for (; r; r = r->next)
        out.push_back(r->op);
    return out;
}

TEST(ButtonActions, FirstConditionOrTheOnlyList)
{
    // Builds SetTarget or Play, then Stop and End. Only the first condition gets SetTarget, so the
    // code 0x8b shows which of the three lists was read back.
    auto list = [](bool target) {
        ActionRecord *a = target ? action_SetTarget(nullptr, "a") : action_Play(nullptr);
        return action_End(action_Stop(a));
    };
    Tag *t = make_tag(TAG_DEFINEBUTTON2, {0x0c, 0x00});
    swf_ButtonSetFlags(t, 0);
    swf_ButtonSetRecord(t, BS_UP, 3, 1, nullptr, nullptr);
    swf_SetU8(t, 0);
    for (int i = 0; i < 3; i++) {
        swf_ButtonSetCondition(t, static_cast<U16>(1 << i));
        ActionRecord *a = list(i == 0);
        // The actions are written into the body here, so the list can be freed straight away.
        swf_ActionSet(t, a);
        swf_ActionFree(a);
    }
    // Needed before reading: swf_ButtonGetAction finds the first condition through the patched
    // offset.
    swf_ButtonPostProcess(t, 3);
    ActionRecord *got = swf_ButtonGetAction(t);
    EXPECT_EQ(codes(got), (std::vector<int>{0x8b, 0x07, 0x00}));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got->data)), "a");
    swf_ActionFree(got);
    free_tag(t);

    Tag *b1 = make_tag(TAG_DEFINEBUTTON, {0x02, 0x00});
    // DefineButton has no offset to its actions, so the reader must step over the records to reach
    // them. A matrix that is not empty makes that step cover bit-packed fields.
    Matrix m = {0x20000, 0, 100, 0, 0x20000, 100};
    swf_ButtonSetRecord(b1, BS_UP | BS_HIT, 7, 1, &m, nullptr);
    swf_SetU8(b1, 0);
    ActionRecord *a = list(false);
    swf_ActionSet(b1, a);
    swf_ActionFree(a);
    got = swf_ButtonGetAction(b1);
    EXPECT_EQ(codes(got), (std::vector<int>{0x06, 0x07, 0x00}));
    swf_ActionFree(got);
    free_tag(b1);
}

TEST(ButtonActions, NoListToRead)
{
    // No conditions: the offset stays 0.
    Tag *t = button2({}, false);
    EXPECT_EQ(swf_ButtonGetAction(t), nullptr);
    free_tag(t);

    // An offset beyond the data.
    t = make_tag(TAG_DEFINEBUTTON2, {0x01, 0x00, 0x00, 0xff, 0x7f, 0x00});
    EXPECT_EQ(swf_ButtonGetAction(t), nullptr);
    free_tag(t);

    t = make_tag(TAG_DEFINESHAPE, {0x01, 0x00});
    testing::internal::CaptureStderr();
    EXPECT_EQ(swf_ButtonGetAction(t), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error in buttongetaction: not a button tag\n");
    free_tag(t);
}

TEST(Button2Yaswfp, AnotherParserReadsTheRecordsAndConditions)
{
    Movie m{};
    m.fileVersion = 8;
    m.movieSize = {0, 0, 2000, 2000};
    m.frameRate = 12 << 8;
    ListBuilder list(&m);
    // The middle condition, 0x0e08, sets a bit in the low byte and a key code in the high one:
    // 0x0e is key 7 shifted left by one, above the bit that 0x0100 sets.
    Tag *t = button2({{0x0001, kSetTarget}, {0x0e08, kStop}, {0x0100, kStop}});
    list.add(TAG_DEFINEBUTTON2, tag_bytes(t));
    free_tag(t);
    list.add(TAG_SHOWFRAME);
    list.add(TAG_END);

    testutil::TempDir dir;
    std::string path = dir.file("button.swf");
    ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    // Prints one line per DefineButton2. The parser gives each condition bit as its own field, so
    // the script puts them back into the 16-bit number that was written, which lets the test
    // compare it as plain text. A tag the parser could not read prints FAILING and so fails the
    // comparison.
    const char *script = R"(
import sys
from yaswfp import swfparser
for tag in swfparser.SWFParser(open(sys.argv[1], 'rb')).tags:
    if tag.name != 'DefineButton2':
        continue
    if type(tag).__name__ == 'FailingObject':
        print('FAILING')
        continue
    words = ['id=%d' % tag.ButtonId, 'offset=%d' % tag.ActionOffset]
    for r in tag.Characters:
        state = r.ButtonStateHitTest << 3 | r.ButtonStateDown << 2 | r.ButtonStateOver << 1 | r.ButtonStateUp
        words.append('record=%d,%d,%d' % (state, r.CharacterId, r.PlaceDepth))
    for c in tag.Actions:
        low = (c.CondIdleToOverDown << 7 | c.CondOutDownToIdle << 6 | c.CondOutDownToOverDown << 5 |
               c.CondOverDownToOutDown << 4 | c.CondOverDownToOverUp << 3 | c.CondOverUpToOverDown << 2 |
               c.CondOverUpToIdle << 1 | c.CondIdleToOverUp)
        bits = low | (c.CondKeyPress << 1 | c.CondOverDownToIdle) << 8
        words.append('cond=%d,%04x,%s' % (c.CondActionSize, bits, '+'.join(a.name for a in c.Actions)))
    print(' '.join(words))
)";
    testutil::RunResult r = testutil::run({testutil::python(), "-c", script, path});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sizes 10, 6 and 0 are the action bytes plus 4, with 0 for the last condition.
    EXPECT_EQ(r.out, "id=12 offset=10 record=1,3,1 cond=10,0001,ActionSetTarget cond=6,0e08,ActionStop "
                     "cond=0,0100,ActionStop\n");
    swf_FreeTags(&m);
}

} // namespace
