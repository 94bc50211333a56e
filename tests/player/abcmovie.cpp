// Builds an ActionScript 3 movie through the ABC model for the player cases
// abc_*.json: one of the programs below, each a main class Main (a
// MovieClip whose constructor runs the program) with the classes it uses.
//
//   abc_movie [--reread] -o OUT.swf PROGRAM
//
// PROGRAM is a file that holds the name of the program (the case's
// "script"). The run-case harness calls it in place of tessel. Exit status
// 1 for an unknown program, 2 for bad usage. With --reread the file is
// written, read back and written again from what was read.
//
// Other programs write whole movies through the model's other parts:
//   rewrite MOVIE    the movie (relative to the folder of the run) with every
//                    ABC file read and written again
//   button_links     a version-9 movie with a button linked to frame 3
//   button_links_stop    the same, stopped on every frame
//   button_links_events  the same, the button dispatching a link event
//   font_class       a font with its ActionScript 3 font class
#include "tests/as3/abc/abcmovie.h"
#include "as3/abc/jalabc.h"
#include "base/mem.h"
#include "swf/actions.h"
#include "swf/buttons.h"
#include "swf/objects.h"
#include "swf/shapes.h"
#include "tests/swf/fonttest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace
{

Multiname *name(const char *text)
{
    return multiname_fromstring(text);
}

// trace(value): the code of the value comes from push.
template <class Push> CodeItem *trace(CodeItem *c, Push push)
{
    c = abc_findpropstrict(c, "trace");
    c = push(c);
    return abc_callpropvoid(c, "trace", 1);
}

CodeItem *trace_string(CodeItem *c, const char *text)
{
    return trace(c, [text](CodeItem *c) { return abc_pushstring(c, text); });
}

// The start of an initialiser or method: this as the first scope.
CodeItem *enter(CodeItem *c = nullptr)
{
    return abc_pushscope(abc_getlocal_0(c));
}

// The start of an instance initialiser: the superclass's initialiser too.
CodeItem *construct_super(CodeItem *c = nullptr)
{
    return abc_constructsuper(abc_getlocal_0(enter(c)), 0);
}

AbcMethod *method(AbcClass *cls, const char *method_name, int parameters, bool is_static = false)
{
    Multiname *n = name(method_name);
    AbcMethod *m = is_static ? abc_class_staticmethod(cls, nullptr, n) : abc_class_method(cls, nullptr, n);
    multiname_destroy(n);
    for (int i = 0; i < parameters; i++)
        list_append_(&m->parameters, nullptr);
    return m;
}

// Main, a MovieClip; its constructor has called the superclass's.
AbcClass *main_class(AbcFile *file, CodeItem **code)
{
    AbcClass *cls = abc_class_new2(file, "Main", "flash.display::MovieClip");
    abc_class_getconstructor(cls, nullptr);
    *code = construct_super();
    return cls;
}

// A class of the program with Object as superclass.
AbcClass *helper_class(AbcFile *file, const char *class_name)
{
    return abc_class_new2(file, class_name, "Object");
}

// The script that creates every class of the file, in order, inside the
// global scope and the scope of its superclass, and binds it to its name.
void finish(AbcFile *file, AbcClass *main, CodeItem *main_code)
{
    main->constructor->body->code = abc_returnvoid(main_code);
    AbcScript *script = abc_initscript(file);
    CodeItem *c = enter();
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *cls = static_cast<AbcClass *>(array_getvalue(file->classes, i));
        abc_initscript_addClassTrait(script, cls->classname, cls);
        c = abc_getscopeobject(c, 0);
        c = abc_pushscope(abc_getlex2(c, cls->superclass));
        c = abc_newclass(abc_getlex2(c, cls->superclass), cls);
        c = abc_initproperty2(abc_popscope(c), cls->classname);
    }
    script->method->body->code = abc_returnvoid(c);
}

// A class with a constructor that keeps its argument in a slot, and a
// method that uses it.
void class_method(AbcFile *file, AbcClass *, CodeItem *&code)
{
    AbcClass *greeter = helper_class(file, "Greeter");
    Multiname *slot = name("name");
    Multiname *string_type = name("String");
    abc_class_slot(greeter, slot, string_type);
    AbcMethod *ctor = abc_class_getconstructor(greeter, nullptr);
    list_append_(&ctor->parameters, multiname_clone(string_type));
    CodeItem *c = construct_super();
    c = abc_setproperty(abc_getlocal_1(abc_getlocal_0(c)), "name");
    ctor->body->code = abc_returnvoid(c);
    AbcMethod *greet = method(greeter, "greet", 1);
    c = abc_getproperty(abc_getlocal_0(enter()), "name");
    c = abc_add(abc_getlocal_1(abc_add(abc_pushstring(c, "!"))));
    greet->body->code = abc_returnvalue(c);
    multiname_destroy(slot);
    multiname_destroy(string_type);

    for (int n : {3, -40}) {
        code = trace(code, [n](CodeItem *c) {
            c = abc_constructprop(abc_pushstring(abc_findpropstrict(c, "Greeter"), "hi"), "Greeter", 1);
            return abc_callproperty(abc_pushbyte(c, n), "greet", 1);
        });
    }
}

// Class initialisers: a static slot set and counted up by its class's
// initialiser, and a static slot of the main class.
void static_init(AbcFile *file, AbcClass *main, CodeItem *&code)
{
    AbcClass *counter = helper_class(file, "Counter");
    Multiname *count = name("count");
    Multiname *int_type = name("int");
    abc_class_staticslot(counter, count, int_type);
    AbcMethod *cinit = abc_class_getstaticconstructor(counter, nullptr);
    CodeItem *c = abc_setproperty(abc_pushbyte(abc_getlocal_0(enter()), 41), "count");
    c = abc_setproperty(abc_increment_i(abc_getproperty(abc_getlocal_0(abc_getlocal_0(c)), "count")),
                        "count");
    cinit->body->code = abc_returnvoid(c);

    Multiname *greeting = name("greeting");
    abc_class_staticslot(main, greeting, nullptr);
    AbcMethod *main_cinit = abc_class_getstaticconstructor(main, nullptr);
    c = abc_setproperty(abc_pushstring(abc_getlocal_0(enter()), "ready"), "greeting");
    main_cinit->body->code = abc_returnvoid(c);
    multiname_destroy(count);
    multiname_destroy(int_type);
    multiname_destroy(greeting);

    code = trace(code, [](CodeItem *c) { return abc_getproperty(abc_getlex(c, "Counter"), "count"); });
    code = trace(code, [](CodeItem *c) { return abc_getproperty(abc_getlex(c, "Main"), "greeting"); });
}

// Default values of parameters left out: undefined (and its type), and one
// of every other kind.
void default_values(AbcFile *, AbcClass *main, CodeItem *&code)
{

    AbcMethod *show = method(main, "show", 2);
    list_append_(&show->optional_parameters, constant_new_undefined());
    CodeItem *c = trace(enter(), [](CodeItem *c) { return abc_getlocal_2(c); });
    c = trace(c, [](CodeItem *c) { return abc_typeof(abc_getlocal_2(c)); });
    show->body->code = abc_returnvoid(c);

    AbcMethod *more = method(main, "more", 5);
    for (Constant *k : {constant_new_int(-7), constant_new_string("s"), constant_new_true(),
                        constant_new_null(), constant_new_uint(4000000000u)})
        list_append_(&more->optional_parameters, k);
    c = enter();
    for (int reg = 1; reg <= 5; reg++)
        c = trace(c, [reg](CodeItem *c) { return abc_getlocal(c, reg); });
    more->body->code = abc_returnvoid(c);

    code = abc_callpropvoid(abc_pushbyte(abc_getlocal_0(code), 1), "show", 1);
    code = abc_callpropvoid(abc_pushbyte(abc_pushbyte(abc_getlocal_0(code), 1), 2), "show", 2);
    code = abc_callpropvoid(abc_getlocal_0(code), "more", 0);
}

// try/catch: a thrown string caught by a handler for any type, an Error
// caught by a handler for Error, and the code after both.
void try_catch(AbcFile *, AbcClass *main, CodeItem *&code)
{
    List **exceptions = &main->constructor->body->exceptions;

    struct Handler {
        const char *type;
        CodeItem *(*throw_it)(CodeItem *);
        CodeItem *(*show)(CodeItem *);
    } handlers[] = {
        {nullptr, [](CodeItem *c) { return abc_pushstring(c, "boom"); },
         [](CodeItem *c) { return abc_add(abc_getlocal_1(abc_pushstring(c, "caught "))); }},
        {"Error",
         [](CodeItem *c) {
             return abc_constructprop(abc_pushstring(abc_findpropstrict(c, "Error"), "bad"), "Error", 1);
         },
         [](CodeItem *c) { return abc_getproperty(abc_getlocal_1(c), "message"); }},
    };
    for (const Handler &h : handlers) {
        AbcException *e = static_cast<AbcException *>(jal_calloc(sizeof(AbcException)));
        e->from = code = abc_label(code);
        code = abc_throw(h.throw_it(code));
        e->to = code = abc_jump(code, nullptr);
        CodeItem *after_jump = code;
        // The handler starts with the caught value and no scopes of its own.
        e->target = code = abc_label(code);
        code = abc_setlocal_1(enter(code));
        code = trace(code, h.show);
        after_jump->branch = code = abc_label(code);
        e->exc_type = h.type ? name(h.type) : nullptr;
        list_append_(exceptions, e);
    }
    code = trace_string(code, "after");
}

// A lookupswitch over a method's argument, with a default for indices that
// have no case.
void lookupswitch(AbcFile *, AbcClass *main, CodeItem *&code)
{
    AbcMethod *pick = method(main, "pick", 1);
    CodeItem *sw = abc_lookupswitch(abc_convert_i(abc_getlocal_1(enter())), nullptr);
    LookupSwitch *table = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
    CodeItem *c = sw;
    for (const char *word : {"zero", "one", "two"}) {
        c = abc_label(c);
        list_append_(&table->targets, c);
        c = abc_returnvalue(abc_pushstring(c, word));
    }
    table->def = c = abc_label(c);
    sw->data[0] = table;
    pick->body->code = abc_returnvalue(abc_pushstring(c, "other"));

    for (int n : {0, 2, 1, 7, -1})
        code = trace(code, [n](CodeItem *c) {
            return abc_callproperty(abc_pushbyte(abc_getlocal_0(c), n), "pick", 1);
        });
}

// Double constants: 0.0 and -0.0 are two pool entries (1/x tells them
// apart), NaN is not equal to itself, and -0.0 as a default value.
void doubles(AbcFile *, AbcClass *main, CodeItem *&code)
{
    auto quotient = [](double divisor) {
        return [divisor](CodeItem *c) { return abc_divide(abc_pushdouble(abc_pushbyte(c, 1), divisor)); };
    };
    code = trace(code, quotient(-0.0));
    code = trace(code, quotient(0.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    code = trace(code, [nan](CodeItem *c) { return abc_pushdouble(c, nan); });
    code =
        trace(code, [nan](CodeItem *c) { return abc_equals(abc_pushdouble(abc_pushdouble(c, nan), nan)); });

    AbcMethod *inverse = method(main, "inverse", 1);
    list_append_(&inverse->optional_parameters, constant_new_float(-0.0));
    CodeItem *c = abc_divide(abc_getlocal_1(abc_pushbyte(enter(), 1)));
    inverse->body->code = abc_returnvalue(c);
    code = trace(code, [](CodeItem *c) { return abc_callproperty(abc_getlocal_0(c), "inverse", 0); });
}

// A program adds its classes to the file and its code to the constructor
// of Main.
struct Builder {
    const char *name;
    void (*build)(AbcFile *file, AbcClass *main, CodeItem *&code);
};

const Builder programs[] = {
    {"class_method", class_method}, {"static_init", static_init},   {"default_values", default_values},
    {"try_catch", try_catch},       {"lookupswitch", lookupswitch}, {"doubles", doubles},
};

// ---- whole movies ----

int rewrite(const std::string &movie, const char *out)
{
    Movie *m = swf_OpenSWF(movie.c_str());
    if (!m)
        return 1;
    int status = 0;
    for (Tag *t = m->firstTag; t; t = t->next) {
        if (t->id != TAG_DOABC && t->id != TAG_RAWABC)
            continue;
        AbcFile *file = swf_ReadABC(t);
        if (!file) {
            status = 1;
            break;
        }
        swf_WriteABC(t, file);
        abc_file_free(file);
    }
    if (!status && swf_SaveSWF(m, out) != 1)
        status = 1;
    swf_FreeTags(m);
    free(m);
    return status;
}

enum { BACKGROUND_ID = 1, BUTTON_SHAPE_ID = 2, BUTTON_ID = 3, FRAME2_ID = 4, FRAME3_ID = 5 };

Tag *rectangle(Tag *t, U16 id, int width, int height, RGBA colour)
{
    t = swf_InsertTag(t, TAG_DEFINESHAPE);
    swf_ShapeSetRectangle(t, id, width * 20, height * 20, &colour);
    return t;
}

Tag *place(Tag *t, U16 id, U16 depth, int x, int y, const char *name = nullptr)
{
    Matrix m = {0x10000, 0, x * 20, 0, 0x10000, y * 20};
    t = swf_InsertTag(t, TAG_PLACEOBJECT2);
    swf_ObjectPlace(t, id, depth, &m, nullptr, name);
    return t;
}

// A 100 x 100 stage of three frames: red in frame 1 with a grey button at
// 40,40-60,60 whose action goes to frame 3; a green corner square from
// frame 2 on, a blue one over it from frame 3 on (top left, 20 x 20).
int button_links(const char *out, bool stop_each_frame, bool dispatch_events)
{
    Movie m{};
    m.fileVersion = 9;
    m.movieSize = {0, 0, 100 * 20, 100 * 20};
    m.frameRate = 12 << 8;
    Tag *t = m.firstTag = rectangle(nullptr, BACKGROUND_ID, 100, 100, {255, 255, 0, 0});
    t = place(t, BACKGROUND_ID, 1, 0, 0);
    t = rectangle(t, BUTTON_SHAPE_ID, 20, 20, {255, 128, 128, 128});
    t = swf_InsertTag(t, TAG_DEFINEBUTTON2);
    swf_SetU16(t, BUTTON_ID);
    swf_ButtonSetFlags(t, 0);
    swf_ButtonSetRecord(t, BS_UP | BS_OVER | BS_DOWN | BS_HIT, BUTTON_SHAPE_ID, 1, nullptr, nullptr);
    swf_SetU8(t, 0);
    swf_ButtonSetCondition(t, 0x0008); // released over the button
    ActionRecord *actions = action_End(action_GotoFrame(nullptr, 2));
    swf_ActionSet(t, actions);
    swf_ActionFree(actions);
    swf_ButtonPostProcess(t, 1);
    // The timeline class finds the button by its instance name.
    t = place(t, BUTTON_ID, 2, 40, 40, "button3");
    t = swf_InsertTag(t, TAG_SHOWFRAME);
    t = place(rectangle(t, FRAME2_ID, 20, 20, {255, 0, 255, 0}), FRAME2_ID, 3, 0, 0);
    t = swf_InsertTag(t, TAG_SHOWFRAME);
    t = place(rectangle(t, FRAME3_ID, 20, 20, {255, 0, 0, 255}), FRAME3_ID, 4, 0, 0);
    t = swf_InsertTag(t, TAG_SHOWFRAME);
    swf_InsertTag(t, TAG_END);
    swf_AddButtonLinks(&m, stop_each_frame, dispatch_events);
    int ok = swf_SaveSWF(&m, out);
    swf_FreeTags(&m);
    return ok == 1 ? 0 : 1;
}

int font_class(const char *out)
{
    Font *font = fonttest::make_font({{'A', 700, 600, 700}, {'B', 600, 500, 700}}, 3, "ClassFont");
    font->id = 4;
    swf_WriteFont_AS3(font, out);
    swf_FontFree(font);
    return 0;
}

// The file as it reads back once written; null when it does not read.
AbcFile *read_back(AbcFile *file)
{
    Tag *t = swf_InsertTag(nullptr, TAG_DOABC);
    swf_WriteABC(t, file);
    abc_file_free(file);
    AbcFile *read = swf_ReadABC(t);
    swf_DeleteTag(nullptr, t);
    return read;
}

int usage()
{
    std::fprintf(stderr, "usage: abc_movie [--reread] -o OUT.swf PROGRAM\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *out = nullptr;
    const char *source = nullptr;
    bool reread = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--reread"))
            reread = true;
        else if (argv[i][0] != '-' && !source)
            source = argv[i];
        else
            return usage();
    }
    if (!out || !source)
        return usage();
    std::ifstream in(source);
    std::string program, argument;
    if (!in || !(in >> program)) {
        std::fprintf(stderr, "abc_movie: cannot read a program name from %s\n", source);
        return 2;
    }
    in >> argument;
    if (program == "rewrite")
        return rewrite(argument, out);
    if (program == "button_links" || program == "button_links_stop" || program == "button_links_events")
        return button_links(out, program == "button_links_stop", program == "button_links_events");
    if (program == "font_class")
        return font_class(out);
    for (const Builder &b : programs) {
        if (program == b.name) {
            AbcFile *file = abc_file_new();
            CodeItem *code;
            AbcClass *main = main_class(file, &code);
            b.build(file, main, code);
            finish(file, main, code);
            if (reread && !(file = read_back(file)))
                return 1;
            int ok = abcmovie::write_movie(file, "Main", out);
            abc_file_free(file);
            return ok == 1 ? 0 : 1;
        }
    }
    std::fprintf(stderr, "abc_movie: no program %s\n", program.c_str());
    return 1;
}
