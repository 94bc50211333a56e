/*
 * Builds classes as AVM2 instruction lists and puts them into movies as a DoABC tag with a
 * SymbolClass tag behind it. The instruction builders take the end of a list and return the new
 * end, so nested calls read from the inside out in order of execution. The font path needs little
 * more than a class and its script, while the button path also walks the timeline, growing the
 * constructor and the frame methods side by side. Both end in a script that creates the class,
 * after which the ABC model is written and released.
 */
#include "as3/abc/classgen.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "as3/abc/abc.h"
#include "as3/abc/abcwrite.h"
#include "as3/abc/opcodes.h"
#include "base/crc.h"
#include "base/md5.h"
#include "swf/actions.h"
#include "swf/buttons.h"
#include "swf/movie.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"
#include "swf/text.h"

namespace
{

uint32_t system_time()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// before, the number in decimal, after: "frame" 4 "_suffix".
std::string numbered(const char *before, int n, const std::string &after = "")
{
    return before + std::to_string(n) + after;
}

// this as the first scope, then the class created inside the scopes of its
// superclasses (outermost first), bound to its name in the script.
void add_init_script(AbcFile *file, AbcClass *cls, const std::vector<const char *> &superclasses)
{
    // The list of superclasses must not be empty, as its last entry is the direct base class.
    AbcScript *script = abc_initscript(file);
    // The scope object at index 0 stays at the bottom of the operand stack until initproperty uses
    // it as the target.
    CodeItem *c = abc_getscopeobject(abc_pushscope(abc_getlocal_0(nullptr)), 0);
    for (const char *super : superclasses)
        c = abc_pushscope(abc_getlex(c, super));
    // newclass takes the base class from the stack and captures the current scopes, so it has to
    // run while the superclasses are still pushed.
    c = abc_newclass(abc_getlex(c, superclasses.back()), cls);
    // Takes off one scope for each superclass; the scope of this, pushed first, remains.
    for (size_t i = 0; i < superclasses.size(); i++)
        c = abc_popscope(c);
    c = abc_initproperty2(c, cls->classname);
    script->method->body->code = abc_returnvoid(c);
    abc_initscript_addClassTrait(script, cls->classname, cls);
}

Tag *add_symbol_class(Tag *after, U16 id, const char *name)
{
    Tag *t = swf_InsertTag(after, TAG_SYMBOLCLASS);
    swf_SetU16(t, 1);
    swf_SetU16(t, id);
    swf_SetString(t, name);
    return t;
}

bool is_button(const Tag *t)
{
    return t->id == TAG_DEFINEBUTTON || t->id == TAG_DEFINEBUTTON2;
}

// The digest that names the timeline class: of every tag's data, then of
// the current time (four bytes as the machine holds them).
std::string link_suffix(const Movie *movie)
{
    // Read once through the replaceable pointer, so a fixed clock and the same tags give the same
    // suffix.
    uint32_t now = abc_current_time();
#ifdef TESSEL_BUTTONLINKS_MD5
    Md5Context *md5 = initialize_md5();
    for (const Tag *t = movie->firstTag; t; t = t->next)
        update_md5(md5, t->data, static_cast<int>(t->len));
    update_md5(md5, &now, sizeof now);
    unsigned char digest[16];
    finish_md5(md5, digest);
    std::string out;
    char hex[3];
    for (unsigned char b : digest) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
#else
    uint32_t crc = 0;
    for (const Tag *t = movie->firstTag; t; t = t->next)
        crc = crc32_add_bytes(crc, t->data, static_cast<int>(t->len));
    crc = crc32_add_bytes(crc, &now, sizeof now);
    char hex[16];
    // There is no padding with zeros, so the suffix varies in length: 0x00ab12cd gives "ab12cd".
    std::snprintf(hex, sizeof hex, "%x", crc);
    return hex;
#endif
}

// The event that hands the link text to whoever listens for links.
CodeItem *dispatch_link(CodeItem *c, const std::string &text)
{
    // this goes on the stack first as the receiver of dispatchEvent and waits there while the
    // event is constructed above it.
    c = abc_findpropstrict(abc_getlocal_0(c), "[package]flash.events::TextEvent");
    // The four constructor arguments are the type "link", bubbles, cancelable and, last, the text.
    c = abc_pushtrue(abc_pushtrue(abc_pushstring(c, "link")));
    c = abc_constructprop(abc_pushstring(c, text.c_str()), "[package]flash.events::TextEvent", 4);
    return abc_callpropvoid(c, "[package]::dispatchEvent", 1);
}

// The code of a click on button id: what the first action of its list did.
CodeItem *translate_button(CodeItem *c, Tag *button, int id, bool dispatch_events, const std::string &suffix)
{
    swf_SetTagPos(button, 0);
    ActionRecord *actions = swf_ButtonGetAction(button);
    const ActionRecord *a = actions;
    if (a && a->op == 0x81 && a->len >= 2) { // GotoFrame
        // The action counts frames from 0 and gotoAndStop from 1. The bytes 04 00 give frame 4,
        // thus gotoAndStop(5), while the link text keeps the action's own number, "frame4_" and
        // the suffix.
        int frame = a->data[0] | a->data[1] << 8;
        if (dispatch_events) {
            c = dispatch_link(c, numbered("frame", frame, "_" + suffix));
        } else {
            c = abc_pushuint(abc_findpropstrict(c, "[package]::gotoAndStop"),
                             static_cast<unsigned>(frame + 1));
            c = abc_callpropvoid(c, "[package]::gotoAndStop", 1);
        }
    } else if (a && a->op == 0x83) { // GetURL
        const char *text = reinterpret_cast<const char *>(a->data);
        // The length is bounded by the action's data, so a text without a terminating zero is not
        // read past its end; null data gives an empty URL.
        std::string url(text, text ? strnlen(text, a->len) : 0);
        if (dispatch_events) {
            c = dispatch_link(c, url);
        } else {
            // Two objects are pushed, the one for navigateToURL below the one for URLRequest.
            // constructprop uses up the upper one and leaves the request as the argument of the
            // outer call.
            c = abc_findpropstrict(abc_findpropstrict(c, "flash.net::navigateToURL"),
                                   "flash.net::URLRequest");
            c = abc_constructprop(abc_pushstring(c, url.c_str()), "flash.net::URLRequest", 1);
            c = abc_callpropvoid(c, "flash.net::navigateToURL", 1);
        }
    } else {
        // Also a DefineButton2 without conditions, which has no actions.
        std::fprintf(stderr, "Warning: Couldn't translate button code of button %d to flash 9 abc action\n",
                     id);
    }
    swf_ActionFree(actions);
    return c;
}

AbcMethod *named_method(AbcClass *cls, const std::string &name)
{
    Multiname *n = multiname_fromstring(name.c_str());
    AbcMethod *m = abc_class_method(cls, nullptr, n);
    multiname_destroy(n);
    return m;
}

// The frame scripts: for every frame that needs one, a method registered
// with addFrameScript in the instance initialiser ctor, which stops the
// movie (with stop_each_frame) and listens for clicks on the buttons
// defined in that frame.
CodeItem *add_frame_scripts(Movie *movie, AbcClass *cls, CodeItem *ctor, bool stop_each_frame,
                            bool dispatch_events, const std::string &suffix)
{
    int frame = 0;
    // open is the method of the current frame, or null while the frame has none, and code is the
    // end of its unfinished instructions. Several buttons in one frame add to the same method.
    AbcMethod *open = nullptr;
    CodeItem *code = nullptr;
    for (Tag *t = movie->firstTag; t && t->id != TAG_END; t = t->next) {
        // The tags of an unfolded sprite are the sprite's own timeline.
        if (t->id == TAG_DEFINESPRITE && !swf_IsFolded(t)) {
            // Stops on the sprite's own End tag, which the loop's step then passes over; otherwise
            // the loop condition would take it for the end of the movie.
            while (t->next && t->next->id != TAG_END)
                t = t->next;
            if (t->next)
                t = t->next;
            continue;
        }
        const std::string frame_name = numbered("[packageinternal]jal::frame", frame, "_" + suffix);
        // The method is made at the first tag that calls for it: any tag when every frame stops,
        // else the first button of the frame.
        if (!open && (is_button(t) || stop_each_frame)) {
            // The constructor calls addFrameScript with the frame number, counted from 0, and the
            // method itself as a function value.
            ctor = abc_pushuint(abc_findpropstrict(ctor, "[package]::addFrameScript"),
                                static_cast<unsigned>(frame));
            ctor = abc_callpropvoid(abc_getlex(ctor, frame_name.c_str()), "[package]::addFrameScript", 2);
            open = named_method(cls, frame_name);
            code = abc_debugline(abc_debugfile(nullptr, "framescript.as"), 1);
            // With this as a scope, the getlex calls below find the button slots and click
            // handlers by name.
            code = abc_pushscope(abc_getlocal_0(code));
            if (stop_each_frame)
                code = abc_callpropvoid(abc_findpropstrict(code, "[package]::stop"), "[package]::stop", 0);
        }
        if (is_button(t)) {
            int id = swf_GetDefineID(t);
            const std::string handler = numbered("::clickbutton", id, "_" + suffix);
            // For id 7 the code amounts to button7.addEventListener(MouseEvent.CLICK,
            // clickbutton7_ plus the suffix). The slot's value is pushed first, as the receiver.
            code = abc_getlex(code, numbered("::button", id).c_str());
            code = abc_getproperty(abc_getlex(code, "flash.events::MouseEvent"), "::CLICK");
            code = abc_callpropvoid(abc_getlex(code, handler.c_str()), "::addEventListener", 2);
            AbcMethod *click = named_method(cls, handler);
            // The listener is called with the event, and a method that declares no parameter for
            // it would fail with an argument count error.
            list_append_(&click->parameters, multiname_fromstring("flash.events::MouseEvent"));
            CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
            c = translate_button(c, t, id, dispatch_events, suffix);
            click->body->code = abc_returnvoid(c);
        }
        if (t->id == TAG_SHOWFRAME) {
            // The body is stored only now, because each button of the frame may still have moved
            // the end of the list.
            if (open)
                open->body->code = abc_returnvoid(code);
            open = nullptr;
            frame++;
        }
    }
    // Finishes a frame that the movie ends without a ShowFrame.
    if (open)
        open->body->code = abc_returnvoid(code);
    return ctor;
}

// Writes the file into the tag and releases it.
void write_and_free(Tag *tag, AbcFile *file)
{
    swf_WriteABC(tag, file);
    abc_file_free(file);
}

} // namespace

uint32_t (*abc_current_time)() = system_time;

Tag *swf_AddAS3FontDefine(Tag *tag, U16 font_id, const char *class_name)
{
    // The ABC tag goes in first and the SymbolClass tag behind it, so the class exists by the time
    // it is bound.
    Tag *abc = swf_InsertTag(tag, TAG_DOABC);
    AbcFile *file = abc_file_new();
    AbcClass *cls = abc_class_new2(file, class_name, "flash.text::Font");
    add_init_script(file, cls, {"flash.text::Font"});
    write_and_free(abc, file);
    return add_symbol_class(abc, font_id, class_name);
}

void swf_WriteFont_AS3(Font *font, const char *path)
{
    if (!font || !path)
        return;
    if (!font->layout)
        swf_FontCreateLayout(font);
    const char *name = font->name ? reinterpret_cast<const char *>(font->name) : "font";
    int old_id = font->id;
    // The font carries the substitute id only while its definition tag is filled; the old id is
    // put back straight after.
    if (!font->id)
        font->id = 1;
    U16 id = static_cast<U16>(font->id);

    Movie movie;
    // Fields not set below, such as the list of tags, start out as zero or null.
    std::memset(&movie, 0, sizeof movie);
    movie.fileVersion = 9;
    // The size is in twips, twenty to a pixel, so 200 is 10 pixels.
    movie.movieSize = Rect{0, 0, 200, 200};
    // The rate is 8.8 fixed point: 64 << 8 is 64 frames per second.
    movie.frameRate = 64 << 8;
    Tag *t = movie.firstTag = swf_InsertTag(nullptr, TAG_DEFINEFONT3);
    swf_FontSetDefine2(t, font);
    font->id = old_id;
    t = swf_InsertTag(t, TAG_NAMECHARACTER);
    swf_SetU16(t, id);
    swf_SetString(t, name);
    t = swf_InsertTag(t, TAG_EXPORTASSETS);
    swf_SetU16(t, 1);
    swf_SetU16(t, id);
    swf_SetString(t, name);
    t = swf_AddAS3FontDefine(t, id, name);
    swf_InsertTag(t, TAG_END);
    swf_SaveSWF(&movie, path);
    swf_FreeTags(&movie);
}

void swf_AddButtonLinks(Movie *movie, int stop_each_frame, int dispatch_events)
{
    bool has_buttons = false;
    for (const Tag *t = movie->firstTag; t; t = t->next)
        has_buttons = has_buttons || is_button(t);
    // Taken before any tag is inserted, so the digest covers the movie as it was handed in.
    const std::string suffix = link_suffix(movie);

    Tag *abc = swf_InsertTagBefore(movie, movie->firstTag, TAG_DOABC);
    // Character id 0 binds the class to the main timeline. The name is dotted here, where the ABC
    // class name below uses "::".
    add_symbol_class(abc, 0, ("jal.MainTimeline_" + suffix).c_str());
    AbcFile *file = abc_file_new();
    AbcClass *cls = abc_class_new2(file, ("jal::MainTimeline_" + suffix).c_str(), "flash.display::MovieClip");
    abc_class_getstaticconstructor(cls, nullptr)->body->code =
        abc_returnvoid(abc_pushscope(abc_getlocal_0(nullptr)));

    CodeItem *ctor = abc_pushscope(abc_getlocal_0(abc_debugfile(nullptr, "constructor.as")));
    // The superclass constructor runs before the calls on the instance that follow, addFrameScript
    // among them.
    ctor = abc_constructsuper(abc_getlocal_0(ctor), 0);
    ctor = abc_pushstring(abc_getlex(ctor, "[package]flash.system::Security"), "*");
    ctor = abc_callpropvoid(ctor, "[package]::allowDomain", 1);
    // Continues the constructor's list and returns its new end, so the closing returnvoid comes
    // after all registrations.
    if (stop_each_frame || has_buttons)
        ctor = add_frame_scripts(movie, cls, ctor, stop_each_frame, dispatch_events, suffix);
    abc_class_getconstructor(cls, nullptr)->body->code = abc_returnvoid(ctor);

    Multiname *button_type = multiname_fromstring("flash.display::SimpleButton");
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (!is_button(t))
            continue;
        // Declares the slot button<id> under the same name that the frame scripts look up to add
        // their listener.
        Multiname *slot = multiname_fromstring(numbered("::button", swf_GetDefineID(t)).c_str());
        abc_class_slot(cls, slot, button_type);
        multiname_destroy(slot);
    }
    multiname_destroy(button_type);

    // From the root class down to MovieClip, the direct base, which has to come last.
    add_init_script(file, cls,
                    {"::Object", "flash.events::EventDispatcher", "flash.display::DisplayObject",
                     "flash.display::InteractiveObject", "flash.display::DisplayObjectContainer",
                     "flash.display::Sprite", "flash.display::MovieClip"});
    write_and_free(abc, file);
}

int swf_CopyData(Tag *to, Tag *from, int n)
{
    // The lengths are unsigned, so a read position past the end must be caught before subtracting
    // or the difference would wrap to a huge number.
    U32 left = from->len > from->pos ? from->len - from->pos : 0;
    // A negative n copies nothing. With 10 bytes in the source, position 7 and n = 5, only 3 are
    // left, so 3 are copied and returned after a warning.
    int count = n < 0 ? 0 : n;
    if (static_cast<U32>(count) > left) {
        std::fprintf(stderr, "Warning: %d bytes to copy, but only %u left in tag %d\n", n, left, from->id);
        count = static_cast<int>(left);
    }
    // The destination may be the source, whose data may move as it grows.
    std::vector<U8> bytes(from->data + from->pos, from->data + from->pos + count);
    // With no destination this only moves the read position; the bytes were taken above.
    swf_GetBlock(from, nullptr, count);
    swf_SetBlock(to, bytes.data(), count);
    return count;
}
