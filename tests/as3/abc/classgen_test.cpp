// The generated ActionScript 3 classes: the font class and its movie, the
// main-timeline class of button links, read back with the ABC reader; and
// copying bytes between tags.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abctest.h"
#include "as3/abc/abcread.h"
#include "as3/abc/classgen.h"
#include "base/crc.h"
#include "base/md5.h"
#include "swf/actions.h"
#include "swf/buttons.h"
#include "swf/movie.h"
#include "tests/support/testutil.h"
#include "tests/swf/fonttest.h"

using namespace abctest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// The length goes in with the bytes, so zeros inside a tag body survive. Symbol entries are full
// of them, and a plain C string would stop at the first.
std::string data_of(const Tag *t)
{
    return std::string(reinterpret_cast<const char *>(t->data), t->len);
}

// Null and a multiname without a name both give the empty text, so callers can compare the result
// without testing pointers first.
std::string name_of(const Multiname *m)
{
    return m && m->name ? m->name : "";
}

// The array holds untyped pointers and the cast is unchecked, so T must be the type that array
// really stores, such as AbcClass for the classes of a file.
template <class T> T *at(NamedArray *a, int i)
{
    return static_cast<T *>(array_getvalue(a, i));
}

// The method that the trait of that name (or of a name that starts so)
// names in the trait list.
AbcMethod *method_named(List *traits, const std::string &name)
{
    // Slot and class traits are passed over because they carry no method to return. rfind with
    // position 0 matches only at the start of the name. The first match wins, so a caller ends the
    // number with an underscore: "frame1" would also match "frame10_".
    for (Trait *t : list_items<Trait>(traits)) {
        if (t->kind != TRAIT_SLOT && t->kind != TRAIT_CLASS && name_of(t->name).rfind(name, 0) == 0)
            return t->method;
    }
    return nullptr;
}

std::string code_of(AbcMethod *m)
{
    // The "(none)" text keeps a missing method or body apart from a body whose code is empty, so a
    // failed comparison tells which of the two it was.
    return m && m->body ? names(m->body->code) : "(none)";
}

// The operands of the items of one opcode in a method, as text.
std::vector<std::string> operands(AbcMethod *m, int opcode)
{
    std::vector<std::string> out;
    // The body may point at any item of its list, so the walk first goes back to the start. The
    // method must have a body.
    for (CodeItem *c = code_start(m->body->code); c; c = c->next) {
        if (c->opcode != opcode)
            continue;
        // How data[0] is read depends on the opcode: the two string instructions hold a
        // CountedString, those whose first parameter is '2' hold a Multiname, and the rest are
        // read as integers. A cast for the wrong kind would read unrelated memory.
        if (opcode == OPCODE_pushstring || opcode == OPCODE_debugfile)
            out.push_back(static_cast<CountedString *>(c->data[0])->str);
        else if (opcode_get_info(opcode)->params[0] == '2')
            out.push_back(take(multiname_tostring(static_cast<Multiname *>(c->data[0]))));
        else
            out.push_back(std::to_string(code_operand_int(c, 0)));
    }
    return out;
}

// A fixed clock for the suffix of the timeline class.
uint32_t kNow = 0x5e0be100;
// Put in place of abc_current_time while the links are built, so that the time hashed into the
// class name is the one expected_suffix uses.
uint32_t fixed_time()
{
    return kNow;
}

// The suffix the build gives the timeline class of these tags.
std::string expected_suffix(const Movie &m)
{
#ifdef TESSEL_BUTTONLINKS_MD5
    // Both variants hash the same input: the body of every tag in list order, then the four bytes
    // of the clock. Tag ids and lengths are left out. The order matters, and so does the moment:
    // the tags must still be those that swf_AddButtonLinks will see.
    Md5Context *ctx = initialize_md5();
    for (const Tag *t = m.firstTag; t; t = t->next)
        update_md5(ctx, t->data, static_cast<int>(t->len));
    update_md5(ctx, &kNow, 4);
    unsigned char digest[16];
    finish_md5(ctx, digest);
    std::string out = hex(digest, 16);
    // hex puts a space between bytes, which the class name does not have.
    std::erase(out, ' ');
    return out;
#else
    uint32_t crc = 0;
    for (const Tag *t = m.firstTag; t; t = t->next)
        crc = crc32_add_bytes(crc, t->data, static_cast<int>(t->len));
    crc = crc32_add_bytes(crc, &kNow, 4);
    char buf[16];
    // The number is printed without padding, so a checksum with leading zero digits gives a suffix
    // shorter than eight characters.
    snprintf(buf, sizeof buf, "%x", crc);
    return buf;
#endif
}

// A DefineButton2 whose only condition runs the actions, or with no
// condition at all for null.
Tag *button2(Tag *after, U16 id, ActionRecord *actions)
{
    // The calls write the tag body front to back, so their order is the file layout: id, flags,
    // one button record, a zero byte that ends the records, then the optional condition with its
    // actions.
    Tag *t = swf_InsertTag(after, TAG_DEFINEBUTTON2);
    swf_SetU16(t, id);
    swf_ButtonSetFlags(t, 0);
    swf_ButtonSetRecord(t, BS_UP | BS_HIT, 1, 1, nullptr, nullptr);
    swf_SetU8(t, 0);
    if (actions) {
        swf_ButtonSetCondition(t, 0x0008);
        swf_ActionSet(t, action_End(actions));
        // The actions are already written into the tag, so the list can go. The helper takes the
        // list over, and a caller has to pass a fresh one on each call.
        swf_ActionFree(actions);
    }
    // The second argument is the number of conditions written, which must agree with the branch
    // above: one with actions, none without.
    swf_ButtonPostProcess(t, actions ? 1 : 0);
    return t;
}

// A DefineButton (the first kind) with its action list.
Tag *button1(Tag *after, U16 id, ActionRecord *actions)
{
    // This kind of button has neither flags nor conditions. Its actions follow the zero byte that
    // ends the records, so no post-processing is needed. The list is freed here as in button2.
    Tag *t = swf_InsertTag(after, TAG_DEFINEBUTTON);
    swf_SetU16(t, id);
    swf_ButtonSetRecord(t, BS_UP | BS_HIT, 1, 1, nullptr, nullptr);
    swf_SetU8(t, 0);
    swf_ActionSet(t, action_End(actions));
    swf_ActionFree(actions);
    return t;
}

// The movie after swf_AddButtonLinks, with its ABC file read back.
struct Linked {
    Movie movie{};
    std::string suffix;
    FilePtr file;
    std::string messages;
    AbcClass *cls = nullptr;

    // Frees the tags passed to link together with those swf_AddButtonLinks puts in front of them.
    // The Movie itself is a member and is not freed. cls is only a pointer into file and is valid
    // as long as file is.
    ~Linked() { swf_FreeTags(&movie); }
};

// Tags from first on (the last is End), given button links.
void link(Linked &l, Tag *first, bool stop_each_frame, bool dispatch_events)
{
    l.movie.fileVersion = 9;
    // From here on the movie owns the tags, and the destructor of Linked frees them; the tests
    // must not.
    l.movie.firstTag = first;
    // Has to come before swf_AddButtonLinks, which adds tags to the movie. Hashing afterwards
    // would include the DoABC and SymbolClass tags and give another suffix.
    l.suffix = expected_suffix(l.movie);
    uint32_t (*clock)() = abc_current_time;
    abc_current_time = fixed_time;
    CaptureStderr();
    swf_AddButtonLinks(&l.movie, stop_each_frame, dispatch_events);
    // The real clock is put back before the first assertion, which can leave this function early.
    // Otherwise a failure here would hand the fixed clock to later tests.
    abc_current_time = clock;
    // The list head is read again because the new tags go in front of the one passed as first.
    Tag *abc = l.movie.firstTag;
    ASSERT_EQ(abc->id, TAG_DOABC);
    l.file.reset(swf_ReadABC(abc));
    // The capture spans both the building and the reading back, so a complaint of the reader also
    // ends up in messages and fails the comparisons there.
    l.messages = GetCapturedStderr();
    ASSERT_TRUE(l.file) << l.messages;
    ASSERT_EQ(l.file->classes->num, 1);
    l.cls = at<AbcClass>(l.file->classes, 0);
}

// ShowFrame count times behind after; the last one.
Tag *frames(Tag *after, int count)
{
    // Each new tag becomes the place for the next. With a count of 0 the tag passed in comes back
    // unchanged, so calls can be nested freely.
    for (int i = 0; i < count; i++)
        after = swf_InsertTag(after, TAG_SHOWFRAME);
    return after;
}

// What the constructor does before anything that depends on frames or buttons. The opcode names
// alone would fit a call on any class, so NoButtonsNoStops also checks that the getlex names
// flash.system::Security.
const char *const kCtorStart =
    "debugfile getlocal_0 pushscope getlocal_0 constructsuper getlex pushstring callpropvoid";

} // namespace

TEST(FontClass, DefineAndSymbol)
{
    TagPtr before = new_tag(TAG_DEFINEFONT3);
    Tag *symbol = swf_AddAS3FontDefine(before.get(), 5, "F");
    ASSERT_EQ(before->next->id, TAG_DOABC);
    ASSERT_EQ(before->next->next, symbol);
    EXPECT_EQ(symbol->id, TAG_SYMBOLCLASS);
    // The entry is a count of 1, the id 5, both low byte first, and the name with its final zero.
    // The literal is split because F is a hex digit and would be swallowed by the escape before
    // it. The length 6 is given because the zeros would otherwise end the string.
    EXPECT_EQ(data_of(symbol), std::string("\x01\x00\x05\x00"
                                           "F\x00",
                                           6));

    FilePtr f(swf_ReadABC(before->next));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->flags, 1u);
    EXPECT_EQ(f->name, nullptr);
    ASSERT_EQ(f->classes->num, 1);
    AbcClass *cls = at<AbcClass>(f->classes, 0);
    EXPECT_EQ(take(multiname_tostring(cls->classname)), "<q>[public]::F");
    EXPECT_EQ(take(multiname_tostring(cls->superclass)), "<q>[public]flash.text::Font");
    ASSERT_EQ(f->scripts->num, 1);
    AbcScript *s = at<AbcScript>(f->scripts, 0);
    // The first getlex puts a class on the scope stack for the new class to capture, and the
    // second supplies the base class that newclass takes. popscope undoes the first before the
    // result is stored.
    EXPECT_EQ(code_of(s->method), "getlocal_0 pushscope getscopeobject getlex pushscope getlex newclass "
                                  "popscope initproperty returnvoid");
    ASSERT_EQ(list_length_(s->traits), 1);
    // The trait of the script has to lead to the very object in the class list, not to a second
    // copy with the same name.
    EXPECT_EQ(static_cast<Trait *>(s->traits->entry)->cls, cls);

    // Deletes the two added tags one by one, going on with the tag each call returns until it is
    // null. The loop starts behind the first tag because before is owned by its TagPtr.
    for (Tag *t = before->next; t;)
        t = swf_DeleteTag(nullptr, t);
}

TEST(FontClass, FontMovie)
{
    testutil::TempDir dir;
    struct Case {
        const char *name;
        int id;
        const char *written_name;
        // The second case leaves out name and id, for which the file gets "font" and 1.
        U16 written_id;
    } cases[] = {{"Glyphs", 7, "Glyphs", 7}, {nullptr, 0, "font", 1}};
    for (const Case &c : cases) {
        fonttest::FontPtr font(fonttest::make_font({{'a', 600, 500, 700}, {'b', 500, 400, 700}}, 3, c.name));
        font->id = c.id;
        std::string path = dir.file("font.swf");
        swf_WriteFont_AS3(font.get(), path.c_str());
        // The defaults are for the file only. In the second case the tag says 1 while the font of
        // the caller still has id 0, and its layout is also still there after writing.
        EXPECT_EQ(font->id, c.id);
        EXPECT_NE(font->layout, nullptr);

        Movie *m = swf_OpenSWF(path.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->fileVersion, 9);
        EXPECT_EQ(m->movieSize.xmax, 200);
        EXPECT_EQ(m->movieSize.ymax, 200);
        // The rate is fixed point with eight fraction bits, so this is 64 frames per second.
        EXPECT_EQ(m->frameRate, 64 << 8);
        std::vector<int> ids;
        std::string symbol, exported;
        for (Tag *t = m->firstTag; t; t = t->next) {
            ids.push_back(t->id);
            if (t->id == TAG_SYMBOLCLASS)
                symbol = data_of(t);
            if (t->id == TAG_EXPORTASSETS)
                exported = data_of(t);
            if (t->id == TAG_DEFINEFONT3) {
                EXPECT_EQ(t->data[0] | t->data[1] << 8, c.written_id);
            }
        }
        EXPECT_EQ(ids, (std::vector<int>{TAG_FILEATTRIBUTES, TAG_DEFINEFONT3, TAG_NAMECHARACTER,
                                         TAG_EXPORTASSETS, TAG_DOABC, TAG_SYMBOLCLASS, TAG_END}));
        // The same layout serves SymbolClass and ExportAssets: count, id, name, zero. For Glyphs
        // that is 01 00 07 00, the six letters and 00. The high byte of the id is a constant zero,
        // so the ids in the table must stay below 256.
        std::string entry = std::string("\x01\x00", 2) + char(c.written_id) + '\0' + c.written_name + '\0';
        EXPECT_EQ(symbol, entry);
        EXPECT_EQ(exported, entry);
        swf_FreeTags(m);
        // swf_OpenSWF returns an allocated Movie, so the struct is freed as well as its tags,
        // unlike the one inside Linked.
        free(m);
    }
}

TEST(ButtonLinks, NoButtonsNoStops)
{
    Linked l;
    Tag *first = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    swf_SetU8(first, 1);
    swf_InsertTag(frames(first, 2), TAG_END);
    link(l, first, false, false);
    EXPECT_EQ(l.messages, "");
    EXPECT_EQ(take(multiname_tostring(l.cls->classname)), "<q>[public]jal::MainTimeline_" + l.suffix);
    EXPECT_EQ(take(multiname_tostring(l.cls->superclass)), "<q>[public]flash.display::MovieClip");
    EXPECT_EQ(code_of(l.cls->constructor), std::string(kCtorStart) + " returnvoid");
    EXPECT_EQ(operands(l.cls->constructor, OPCODE_getlex),
              (std::vector<std::string>{"<q>[public]flash.system::Security"}));
    EXPECT_EQ(code_of(l.cls->static_constructor), "getlocal_0 pushscope returnvoid");
    // With no stops and no buttons there is nothing to run on a frame, so the two frames of this
    // movie leave no method behind.
    EXPECT_EQ(l.cls->traits, nullptr);
    // The class goes first, bound to the main timeline under its dotted name.
    Tag *symbol = l.movie.firstTag->next;
    ASSERT_EQ(symbol->id, TAG_SYMBOLCLASS);
    // Id 0 stands for the main timeline. The package is joined with a dot here, where the
    // multiname above has two colons.
    EXPECT_EQ(data_of(symbol), std::string("\x01\x00\x00\x00", 4) + "jal.MainTimeline_" + l.suffix + '\0');
    EXPECT_EQ(symbol->next, first);
    AbcScript *s = at<AbcScript>(l.file->scripts, 0);
    // The base classes are looked up from Object downwards for the scope stack. MovieClip comes
    // twice: once as the innermost scope and once as the base class for newclass.
    EXPECT_EQ(operands(s->method, OPCODE_getlex),
              (std::vector<std::string>{
                  "<q>[public]::Object", "<q>[public]flash.events::EventDispatcher",
                  "<q>[public]flash.display::DisplayObject", "<q>[public]flash.display::InteractiveObject",
                  "<q>[public]flash.display::DisplayObjectContainer", "<q>[public]flash.display::Sprite",
                  "<q>[public]flash.display::MovieClip", "<q>[public]flash.display::MovieClip"}));
}

TEST(ButtonLinks, StopEveryFrame)
{
    Linked l;
    Tag *first = swf_InsertTag(nullptr, TAG_SHOWFRAME);
    // A sprite's own frames are none of the movie's.
    Tag *sprite = swf_InsertTag(frames(first, 1), TAG_DEFINESPRITE);
    swf_SetU16(sprite, 9);
    swf_SetU16(sprite, 2);
    // Read from the inside out: two frames and an End that belong to the sprite, then one more
    // frame and the End of the movie. Of five ShowFrame tags only three are frames of the main
    // timeline, numbered 0 to 2.
    swf_InsertTag(frames(swf_InsertTag(frames(sprite, 2), TAG_END), 1), TAG_END);
    link(l, first, true, false);
    std::vector<std::string> ctor_frames = operands(l.cls->constructor, OPCODE_pushuint);
    EXPECT_EQ(ctor_frames, (std::vector<std::string>{"0", "1", "2"}));
    for (int frame = 0; frame < 3; frame++) {
        std::string name = "frame" + std::to_string(frame) + "_" + l.suffix;
        AbcMethod *m = method_named(l.cls->traits, name);
        ASSERT_NE(m, nullptr) << name;
        // method_named accepts a longer name that merely starts this way, so the exact name is
        // compared as well.
        EXPECT_EQ(name_of(m->trait->name), name);
        EXPECT_EQ(m->trait->name->ns->access, ACCESS_PACKAGEINTERNAL);
        EXPECT_EQ(code_of(m),
                  "debugfile debugline getlocal_0 pushscope findpropstrict callpropvoid returnvoid");
        EXPECT_EQ(operands(m, OPCODE_callpropvoid), (std::vector<std::string>{"<q>[public]::stop"}));
    }
    // Counting the frames of the sprite too would have produced this method. The bare prefix finds
    // it whatever the suffix.
    EXPECT_EQ(method_named(l.cls->traits, "frame3_"), nullptr);
}

TEST(ButtonLinks, ClickHandlers)
{
    struct Case {
        const char *what;
        // A function instead of a finished tag, because the button has to be inserted behind a tag
        // that exists only once the case runs.
        std::function<Tag *(Tag *)> button;
        bool dispatch;
        const char *code;
        std::vector<std::string> strings; // of the handler's pushstring items
        const char *warning;
    } cases[] = {
        {"goto",
         [](Tag *t) { return button2(t, 3, action_GotoFrame(nullptr, 4)); },
         false,
         "getlocal_0 pushscope findpropstrict pushuint callpropvoid returnvoid",
         {},
         ""},
        {"goto as an event",
         [](Tag *t) { return button2(t, 3, action_GotoFrame(nullptr, 4)); },
         true,
         "getlocal_0 pushscope getlocal_0 findpropstrict pushstring pushtrue pushtrue pushstring "
         "constructprop "
         "callpropvoid returnvoid",
         {"link", "frame4_"},
         ""},
        {"url",
         [](Tag *t) { return button1(t, 3, action_GetUrl(nullptr, "http://a/", "_self")); },
         false,
         "getlocal_0 pushscope findpropstrict findpropstrict pushstring constructprop callpropvoid "
         "returnvoid",
         {"http://a/"},
         ""},
        {"url as an event",
         [](Tag *t) { return button1(t, 3, action_GetUrl(nullptr, "http://a/", "")); },
         true,
         "getlocal_0 pushscope getlocal_0 findpropstrict pushstring pushtrue pushtrue pushstring "
         "constructprop "
         "callpropvoid returnvoid",
         {"link", "http://a/"},
         ""},
        {"other action",
         [](Tag *t) { return button2(t, 3, action_Stop(nullptr)); },
         false,
         "getlocal_0 pushscope returnvoid",
         {},
         "Warning: Couldn't translate button code of button 3 to flash 9 abc action\n"},
        {"no conditions",
         [](Tag *t) { return button2(t, 3, nullptr); },
         false,
         "getlocal_0 pushscope returnvoid",
         {},
         "Warning: Couldn't translate button code of button 3 to flash 9 abc action\n"},
    };
    for (const Case &c : cases) {
        // Each case has a movie of its own with one button, id 3, in the first frame, so the names
        // button3, clickbutton3_ and frame0_ hold for all of them.
        Linked l;
        Tag *first = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
        swf_InsertTag(frames(c.button(first), 1), TAG_END);
        link(l, first, false, c.dispatch);
        EXPECT_EQ(l.messages, c.warning) << c.what;
        AbcMethod *click = method_named(l.cls->traits, "clickbutton3_" + l.suffix);
        // The handler has to exist even when the action can't be translated, since the frame code
        // registers it in every case. Its body is then just the scope setup and a return.
        ASSERT_NE(click, nullptr) << c.what;
        EXPECT_EQ(code_of(click), c.code) << c.what;
        ASSERT_EQ(list_length_(click->parameters), 1);
        EXPECT_EQ(take(multiname_tostring(static_cast<Multiname *>(click->parameters->entry))),
                  "<q>[public]flash.events::MouseEvent");
        std::vector<std::string> strings = c.strings;
        // The table can't contain the suffix, which is known only after link, so it is added here
        // to the one string that needs it. The strings are copied first because the case is const.
        if (strings.size() == 2 && strings[1] == "frame4_")
            strings[1] += l.suffix;
        EXPECT_EQ(operands(click, OPCODE_pushstring), strings) << c.what;
        if (!c.dispatch && std::string(c.what) == "goto") {
            // The action counts frames from 0 and the player's goto from 1, so frame 4 becomes 5.
            // The event case keeps the 0-based number, as it names the method frame4_.
            EXPECT_EQ(operands(click, OPCODE_pushuint), (std::vector<std::string>{"5"}));
        }

        // The frame of the button listens for clicks on it.
        AbcMethod *frame = method_named(l.cls->traits, "frame0_" + l.suffix);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(code_of(frame), "debugfile debugline getlocal_0 pushscope getlex getlex getproperty getlex "
                                  "callpropvoid returnvoid")
            << c.what;
        EXPECT_EQ(operands(frame, OPCODE_getlex)[0], "<q>[public]::button3");
        // Each button gets a slot for its instance.
        Trait *slot = nullptr;
        for (Trait *t : list_items<Trait>(l.cls->traits))
            if (t->kind == TRAIT_SLOT)
                slot = t;
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(name_of(slot->name), "button3");
        EXPECT_EQ(take(multiname_tostring(slot->type_name)), "<q>[public]flash.display::SimpleButton");
    }
}

TEST(CopyData, CopiesWhatIsThere)
{
    TagPtr from = new_tag(1), to = new_tag(2);
    swf_SetBlock(from.get(), reinterpret_cast<const U8 *>("abcdef"), 6);
    swf_SetU8(to.get(), 'x');
    // Copying starts at the read position, not at the start of the tag, so the 'a' is skipped. The
    // three bytes go behind the 'x' already in the target, and the source position moves from 1 to
    // 4.
    swf_SetTagPos(from.get(), 1);
    EXPECT_EQ(swf_CopyData(to.get(), from.get(), 3), 3);
    EXPECT_EQ(data_of(to.get()), "xbcd");
    EXPECT_EQ(from->pos, 4u);
    CaptureStderr();
    // A request beyond the end is cut down to what is left. Position 4 of 6 leaves 2 bytes, which
    // are copied, and the return value tells the caller how many there were.
    EXPECT_EQ(swf_CopyData(to.get(), from.get(), 10), 2);
    EXPECT_EQ(GetCapturedStderr(), "Warning: 10 bytes to copy, but only 2 left in tag 1\n");
    EXPECT_EQ(data_of(to.get()), "xbcdef");
    EXPECT_EQ(from->pos, 6u);
    // A tag copies onto its own end.
    swf_SetTagPos(to.get(), 0);
    // Appending may move the buffer that is being read at the same time. The result must be the
    // six old bytes repeated once, whatever happens to the memory in between.
    EXPECT_EQ(swf_CopyData(to.get(), to.get(), 6), 6);
    EXPECT_EQ(data_of(to.get()), "xbcdefxbcdef");
}
