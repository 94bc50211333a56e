/*
 * Matches the words of a script command to the function that runs them. findCommand yields a table
 * row, the row's default string drives parseArguments, and the resulting StringMap is what a
 * handler reads through lu. Rows and handlers must therefore agree on parameter names.
 * parseArguments works on the shared token cursor: it has to be called just after the command word
 * was read, and it leaves the next command or label unread. dumpSWF stands apart and only prints a
 * movie's tags.
 */
#include "tessel/commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "swf/tagnames.h"
#include "tessel/handlers.h"

// Shared by .put and .startclip. The order counts, because unnamed arguments fill parameters from
// left to right, and a joined piece must end in a blank: otherwise "scalex=" and "scaley=" would
// become one word, scalex with the default "scaley=", and scaley would be undeclared.
static const char put_defaults[] = "<i> x=0 y=0 red=+0 green=+0 blue=+0 alpha=+0 luminance= scale= scalex= "
                                   "scaley= blend= filter= pivot= pin= "
                                   "shear= rotate= ratio= above= below= @noinstancename=0";

// Searched from the top; the first row with the command's name runs it.
CommandSpec arguments[] = {
    {"flash", c_flash,
     "bbox=autocrop background=black version=6 fps=50 name= filename= @compress=default @change-sets-all=no "
     "@export=1 @mainclass="},
    {"frame", c_frame, "n=<plus>1 name= @cut=no @anchor=no"},
    {"swf", c_swf, "name filename as3name="},
    {"shape", c_swf, "name filename"},
    {"jpeg", c_image, "name filename quality=80%"},
    {"png", c_image, "name filename"},
    {"movie", c_movie, "name filename"},
    {"sound", c_sound, "name filename"},
    {"font", c_font, "name filename glyphs= @flashtype="},
    {"soundtrack", c_soundtrack, "filename"},
    {"quicktime", c_quicktime, "name url"},
    {"video", c_video, "name width= height="},
    {"define", c_define, "name value=0"},
    {"point", c_point, "name x=0 y=0"},
    {"gradient", c_gradient, "name @radial=0 rotate=0 scale= scalex= scaley= x= y= width= height= r= shear="},
    {"interpolation", c_interpolation,
     "name function=linear speed=1.3 amplitude=0 bounces=2 growth=1.5 damping=2 slope=0"},
    {"outline", c_outline, "name format=simple"},
    {"textshape", c_textshape, "name font size=100% text"},
    {"blur", c_blur, "name blur= blurx= blury= passes=1"},
    {"gradientglow", c_gradientglow,
     "name gradient blur= blurx= blury= angle=0.0 distance=0.0 strength=1.0 @innershadow=0 @knockout=0 "
     "@composite=0 @ontop=0 passes=1"},
    {"dropshadow", c_dropshadow,
     "name color blur= blurx= blury= angle=0.0 distance=0.0 strength=1.0 @innershadow=0 @knockout=0 "
     "@composite=0 passes=1"},
    {"bevel", c_bevel,
     "name shadow highlight blur= blurx= blury= angle=0.0 distance=0.0 strength=1.0 @innershadow=0 "
     "@knockout=0 @composite=0 @ontop=0 passes=1"},
    {"box", c_primitive, "name width height color=white line=1 @fill=none"},
    {"circle", c_primitive, "name r color=white line=1 @fill=none"},
    {"filled", c_primitive, "name outline color=white line=1 @fill=none"},
    {"egon", c_egon, "name vertices color=white line=1 @fill=none"},
    {"text", c_text, "name text font size=100% color=white"},
    {"edittext", c_edittext,
     "name font= size=100% width height text= color=white maxlength=0 variable= @password=0 @wordwrap=0 "
     "@multiline=0 @html=0 @noselect=0 @readonly=0 @border=0 @autosize=0 align="},
    {"morphshape", c_morphshape, "name start end"},
    {"button", c_button, "name as3name="},
    {"show", c_show,
     "name x=0 y=0 red=+0 green=+0 blue=+0 alpha=+0 luminance= scale= scalex= scaley= blend= filter= pivot= "
     "pin= shear= rotate= ratio= above= below= as="},
    {"on_press", c_on_press, "position=inside"},
    {"on_release", c_on_release, "position=anywhere"},
    {"on_move_in", c_on_move_in, "state=not_pressed"},
    {"on_move_out", c_on_move_out, "state=not_pressed"},
    {"on_key", c_on_key, "key=any"},
    {"play", c_play, "name loop=0 @nomultiple=0"},
    {"stop", c_stop, "name= "},
    {"nextframe", c_nextframe, "name"},
    {"previousframe", c_previousframe, "name"},
    {"put", c_put, put_defaults},
    {"startclip", c_startclip, put_defaults},
    {"move", c_move, "name x= y= interpolation=linear"},
    {"smove", c_smove, "name x= y= interpolation=linear"},
    {"sweep", c_sweep, "name x= y= r= dir=counterclockwise arc=short interpolation=linear"},
    {"change", c_change,
     "name x= y= red= green= blue= alpha= luminance= scale= scalex= scaley= blend= filter= pivot= pin= "
     "shear= rotate= ratio= above= below= interpolation=linear"},
    {"schange", c_schange,
     "name red= green= blue= alpha= luminance= scale= scalex= scaley= blend= filter= pivot= pin= shear= "
     "rotate= ratio= above= below= interpolation=linear"},
    {"jump", c_jump,
     "name x= y= red= green= blue= alpha= luminance= scale= scalex= scaley= blend= filter= pivot= pin= "
     "shear= rotate= ratio= above= below="},
    {"del", c_del, "name"},
    {"texture", c_texture, "<i> x=0 y=0 width= height= scale= scalex= scaley= r= shear= rotate="},
    {"toggle", c_toggle, "name fixed_alignment="},
    {"sprite", c_sprite, "name scalinggrid= as3name="},
    {"action", c_action, "filename="},
    {"initaction", c_initaction, "name filename="},
    {"end", c_end, ""},
};

const int num_arguments = sizeof(arguments) / sizeof(arguments[0]);

CommandSpec *findCommand(const char *name)
{
    for (int i = 0; i < num_arguments; i++)
        if (!strcmp(arguments[i].name, name))
            return &arguments[i];
    return nullptr;
}

// A missing name means that a handler and its row disagree, not that the script is wrong:
// parseArguments stores declared parameters even when the script omits them. An omitted "p="
// parameter comes back as an empty string, not as null.
char *lu(StringMap *args, const char *name)
{
    char *value = map_lookup(args, name);
    if (!value) {
        map_dump(args, stdout, "");
        syntaxerror("internal error 2: value %s should be set", name);
    }
    return value;
}

namespace
{

struct Parameter {
    std::string name;
    bool flag = false;
    // Kept apart from value because "p=" declares an empty default, which an empty value alone
    // could not tell from a required parameter.
    bool has_default = false;
    bool set = false;
    std::string value; // the given value, else the default
};

void putString(StringMap *map, const std::string &name, const std::string &value)
{
    map_put(map, string_new(name.data(), static_cast<int>(name.size())),
            string_new(value.data(), static_cast<int>(value.size())));
}

} // namespace

// Turns the default string into a parameter list, matches the tokens against it, then copies it to
// the map. A token is tried as an unset flag first; after that p=value goes by name and a bare
// word to the first unset parameter. For .box, "b 10 20 fill line=2" gives name=b, width=10,
// height=20, fill=fill and line=2, while color stays white.
StringMap *parseArguments(const char *command, const char *defaults)
{
    // Freed should a script error leave through an exit hook that unwinds.
    Owned<StringMap, map_destroy> map(static_cast<StringMap *>(jal_alloc(sizeof(StringMap))));
    map_init(map.get());
    putString(map.get(), "commandname", command);
    // With nothing declared, as for .end, no token is read, so whatever follows stays for the
    // caller instead of being refused here.
    if (!*defaults)
        return map.release();

    std::vector<Parameter> params;
    const char *x = defaults;
    // ".put a=b" gives instance a and character b; ".put b" makes both b. They enter the list
    // already set, so the next unnamed argument goes to x.
    if (!strncmp(x, "<i>", 3)) {
        readToken();
        if (type == COMMAND || type == LABEL) {
            pushBack();
            syntaxerror("character name expected");
        }
        std::string instance = text;
        if (type == ASSIGNMENT)
            readToken();
        for (const char *name : {"instance", "character"}) {
            Parameter p;
            p.name = name;
            p.set = true;
            p.value = !strcmp(name, "instance") ? instance : std::string(text);
            params.push_back(p);
        }
        x += 3;
        if (*x == ' ')
            x++;
    }

    while (*x) {
        const char *end = strchr(x, ' ');
        std::string word = end ? std::string(x, end) : std::string(x);
        x = end ? end + 1 : x + word.size();
        if (word.empty())
            continue;
        Parameter p;
        if (word[0] == '@') {
            p.flag = true;
            word.erase(0, 1);
        }
        size_t eq = word.find('=');
        p.name = word.substr(0, eq);
        if (eq != std::string::npos) {
            p.has_default = true;
            p.value = word.substr(eq + 1);
        }
        params.push_back(p);
    }
    if (params.size() > 64)
        syntaxerror("internal error: more than 64 parameters for .%s", command);

    // The arguments end at the next command or label, or where the script
    // ends (the check for blocks left open then names the open block).
    bool at_end = false;
    for (;;) {
        // Asked before readToken, which treats the end token as a fatal error.
        if (noMoreTokens()) {
            at_end = true;
            break;
        }
        readToken();
        if (type == COMMAND || type == LABEL)
            break;
        Parameter *taken = nullptr;
        for (Parameter &p : params) {
            // Flags come first, so a bare word equal to an unset flag's name sets that flag even
            // where an unnamed argument was due. Once set, it no longer matches here: a repeated
            // bare word goes to the next unset parameter, and a repeated p=value to the set-twice
            // error.
            if (p.flag && !p.set && p.name == text) {
                taken = &p;
                break;
            }
        }
        if (taken) {
            if (type == ASSIGNMENT)
                readToken();
            taken->value = text;
            taken->set = true;
            continue;
        }
        // An ASSIGNMENT token carries the name and the next token the value, so the name has to be
        // matched before readToken replaces text.
        if (type == ASSIGNMENT) {
            for (Parameter &p : params) {
                if (p.name == text) {
                    taken = &p;
                    break;
                }
            }
            if (taken) {
                if (taken->set)
                    syntaxerror("value %s set twice (old value:%s)", text, taken->value.c_str());
                readToken();
            }
        } else {
            // Flags are not skipped here, so an unnamed argument can also fill one by position.
            for (Parameter &p : params) {
                if (!p.set) {
                    taken = &p;
                    break;
                }
            }
        }
        // Reached by an unknown name before its value is read, so the message shows the name, or
        // by a bare word when no parameter is left unset.
        if (!taken)
            syntaxerror("Illegal argument \"%s\" to .%s", text, command);
        taken->value = text;
        taken->set = true;
    }
    if (!at_end)
        pushBack();

    for (const Parameter &p : params) {
        if (!p.set && !p.has_default) {
            pushBack();
            syntaxerror("value for parameter %s missing (no default)", p.name.c_str());
        }
    }
    // Untouched defaults go in as well, which is what lets lu count on the declared names.
    for (const Parameter &p : params)
        putString(map.get(), p.name, p.value);
    return map.release();
}

// Follows the next links from firstTag, so a movie without tags prints just the two border lines.
void dumpSWF(Movie *movie)
{
    printf("vvvvvvvvvvvvvvvvvvvvv\n");
    for (Tag *tag = movie->firstTag; tag; tag = tag->next) {
        const char *name = swf_TagGetName(tag);
        printf("%8d %s\n", static_cast<int>(tag->len), name ? name : "UNKNOWN");
    }
    printf("^^^^^^^^^^^^^^^^^^^^^\n");
}
