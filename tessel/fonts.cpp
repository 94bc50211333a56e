#include "tessel/fonts.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/mem.h"
#include "base/strings.h"
#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/exitas.h"
#include "tessel/handlers.h"
#include "tessel/libraries.h"
#include "tessel/movie.h"
#include "tessel/shapes.h"
#include "tessel/values.h"

namespace
{

// The fonts the open movie has written with .font; only these have an id in
// it, and only they are reduced to the glyphs its texts were given.
std::unordered_set<const Font *> written;

// The names (with bold and italic) that the open movie's font tags carry.
std::set<std::pair<std::string, int>> writtenNames;

// The outlines of the glyphs of each loaded font that are not drawn yet:
// only the glyphs a movie writes or draws as outlines are.
std::unordered_map<const Font *, GlyphOutlines *> pendingOutlines;

// Draws the glyphs of the font that wanted marks (by glyph index; null:
// all of them), if they are not drawn yet.
void drawGlyphs(Font *font, const int *wanted)
{
    auto it = pendingOutlines.find(font);
    if (it != pendingOutlines.end())
        swf_FontDrawOutlines(font, it->second, wanted);
}

// Draws the glyphs the font has left, and forgets their outlines.
void drawUsedGlyphs(Font *font)
{
    auto it = pendingOutlines.find(font);
    if (it == pendingOutlines.end())
        return;
    // A reduction keeps the glyphs that are marked used; without a usage
    // there is no reduction and every glyph stays.
    if (!font->use)
        drawGlyphs(font, nullptr);
    else if (font->use->chars)
        drawGlyphs(font, font->use->chars);
    swf_FreeGlyphOutlines(it->second);
    pendingOutlines.erase(it);
}

Font *lookupFont(const char *name)
{
    return static_cast<Font *>(dict_lookup(&fonts, name));
}

Font *knownFont(const char *name)
{
    Font *font = lookupFont(name);
    if (!font)
        syntaxerror("font \"%s\" not known!", name);
    return font;
}

// A font whose tag the movie holds: its id and glyph indices are the ones
// written there.
Font *writtenFont(const char *name)
{
    Font *font = knownFont(name);
    if (!written.count(font))
        syntaxerror("font \"%s\" is used before its .font command in this movie", name);
    return font;
}

// A size argument as a percentage (100 = 100%), held to what the text
// writers can scale without overflow.
double percent(const char *text)
{
    double v = static_cast<double>(parsePxOrPercent(text)) * 100;
    if (std::isnan(v))
        return 0;
    return v < -1e6 ? -1e6 : v > 1e6 ? 1e6 : v;
}

bool flagSet(StringMap *args, const char *name)
{
    return !strcmp(lu(args, name), name);
}

// Marks the glyphs a text command uses in the font it names.
void markUsage(const char *command, StringMap *args)
{
    const char *fontname = lu(args, "font");
    Font *font = lookupFont(fontname);
    if (!font || !font->use || font->use->glyphs_specified)
        return;
    if (!strcmp(command, "edittext")) {
        swf_FontUseAll(font);
        font->use->glyphs_specified = 1;
    } else {
        swf_FontUseUTF8(font, reinterpret_cast<const U8 *>(lu(args, "text")), 0);
    }
}

// The name a font tag of the open movie carries: the family name (the
// script name when there is none), and when the movie has a font of that
// name and style already, the family name with the script name, so that
// every font of the movie can be told by its name.
std::string fontTagName(const std::string &family, int style, const char *scriptname)
{
    std::string base = family.empty() ? std::string(scriptname) : family;
    std::string tagname = base;
    for (int n = 1; writtenNames.count({tagname, style}); n++)
        tagname = base + " (" + scriptname + (n > 1 ? " " + std::to_string(n) : std::string()) + ")";
    writtenNames.insert({tagname, style});
    return tagname;
}

} // namespace

// ---------------------------------------------------------------------------
// The pre-pass

void free_font(void *font)
{
    auto it = pendingOutlines.find(static_cast<Font *>(font));
    if (it != pendingOutlines.end()) {
        swf_FreeGlyphOutlines(it->second);
        pendingOutlines.erase(it);
    }
    swf_FontFree(static_cast<Font *>(font));
}

namespace
{

[[noreturn]] void fontError(const char *filename)
{
    syntaxerror("Font file %s contains errors%s", filename, libraryReason().c_str());
}

// The font of the file, or a script error that says what is wrong with it.
// The font of the file; the outlines of glyphs still to be drawn go to
// *outlines (null when all are drawn).
Font *loadFont(const char *filename, int flashtype, GlyphOutlines **outlines)
{
    std::string why = unreadable(filename);
    if (!why.empty())
        syntaxerror("Couldn't open font file \"%s\": %s", filename, why.c_str());
    if (lzmaMovie(filename))
        syntaxerror("%s: LZMA-compressed movies are not supported", filename);
    Font *font;
    LibraryOutput library;
    {
        ExitAs guard(fontError, filename);
        font = swf_LoadFontOutlines(filename, flashtype, outlines);
    }
    if (!font) {
        std::string said = library.text();
        std::string head = fileStart(filename, 3);
        if (said.empty() && (head == "FWS" || head == "CWS"))
            syntaxerror("Font file %s has no font with the id %d (the font of a font file)", filename,
                        SWF_FONTFILE_ID);
        syntaxerror("Font file %s contains errors%s", filename, library.reason().c_str());
    }
    library.report();
    return font;
}

} // namespace

void s_createfont(const char *name, const char *filename, const char *glyphs, int flashtype)
{
    if (dict_contains(&fonts, name))
        syntaxerror("font %s defined twice", name);
    GlyphOutlines *outlines = nullptr;
    Font *font = loadFont(filename, flashtype, &outlines);
    if (outlines)
        pendingOutlines[font] = outlines;
    swf_FontPrepareForEditText(font);
    if (!strcmp(glyphs, "all")) {
        swf_FontUseAll(font);
        font->use->glyphs_specified = 1;
    } else if (*glyphs) {
        // The usage exists even when none of the glyphs is in the font.
        swf_FontInitUsage(font);
        swf_FontUseUTF8(font, reinterpret_cast<const U8 *>(glyphs), 0);
        font->use->glyphs_specified = 1;
    } else {
        swf_FontInitUsage(font);
    }
    dict_put(&fonts, name, font);
}

void findFontUsage()
{
    static const char *const analysed[] = {"font", "text", "textshape", "edittext"};
    while (!noMoreTokens()) {
        readToken();
        if (type != COMMAND)
            syntaxerror("command expected");
        bool wanted = false;
        for (const char *a : analysed)
            wanted |= !strcmp(text, a);
        if (!wanted) {
            if (strcmp(text, "end"))
                skipParameters();
            continue;
        }
        msg("<verbose> analyse Command: %s (line %d)", text, line);
        std::string command = text;
        Owned<StringMap, map_destroy> args(
            parseArguments(command.c_str(), findCommand(command.c_str())->defaults));
        if (command == "font")
            s_createfont(lu(args.get(), "name"), lu(args.get(), "filename"), lu(args.get(), "glyphs"),
                         *lu(args.get(), "flashtype") != 0);
        else
            markUsage(command.c_str(), args.get());
    }
}

void firstPass()
{
    pos = 0;
    id = 0;
    dict_init(&fonts, 16);
    cleanUp = freeFontDictionary;
    findFontUsage();
}

void endFontsOfMovie()
{
    written.clear();
    writtenNames.clear();
}

// ---------------------------------------------------------------------------
// .font

void s_font(const char *name)
{
    Font *font = lookupFont(name);
    if (!font)
        syntaxerror("internal error: font %s missed by the pre-pass", name);
    font->id = id;
    // Players find the font of an edit text by the name in its tag, not by
    // its id, so the font keeps its family name through the reduction, and
    // a second font of one family and style in a movie carries its script
    // name as well (a font without a family name carries only that).
    std::string family = font->name ? reinterpret_cast<const char *>(font->name) : "";
    drawUsedGlyphs(font);
    swf_FontReduce_tessel(font);
    if (!font->name && !family.empty())
        font->name = reinterpret_cast<U8 *>(strdup_n(family.c_str(), static_cast<int>(family.size())));
    std::string tagname = fontTagName(family, font->style & 3, name);
    movieState.insertTag(font->version == 3 ? TAG_DEFINEFONT3 : TAG_DEFINEFONT2);
    U8 *familyname = font->name;
    font->name = reinterpret_cast<U8 *>(const_cast<char *>(tagname.c_str()));
    swf_FontSetDefine2(tag, font);
    font->name = familyname;
    if (font->version == 3 && currentMovie()->fileVersion <= 7)
        warning("flashtype not supported for flash versions 8 and below");
    if (do_exports) {
        movieState.insertTag(TAG_EXPORTASSETS);
        swf_SetU16(tag, 1);
        swf_SetU16(tag, static_cast<U16>(id));
        swf_SetString(tag, name);
    }
    written.insert(font);
    incrementid();
}

int c_font(StringMap *args)
{
    s_font(lu(args, "name"));
    return 0;
}

void s_includedfont(Tag *fonttag, const char *includename)
{
    // U16 id, U8 flags (bold 0x01, italic 0x02), U8 language, U8 name
    // length, the name (with or without its NUL), the rest of the font.
    if (fonttag->len < 5 || fonttag->data[4] > fonttag->len - 5)
        return;
    const U8 *data = fonttag->data;
    size_t namelen = data[4];
    std::string family(reinterpret_cast<const char *>(data + 5), namelen);
    family.resize(strlen(family.c_str()));
    std::string tagname = fontTagName(family, data[2] & 3, includename);
    if (tagname == family)
        return;
    if (tagname.size() > 254)
        tagname.resize(254);
    std::string rest(reinterpret_cast<const char *>(data + 5 + namelen), fonttag->len - 5 - namelen);
    U8 head[4] = {data[0], data[1], data[2], data[3]};
    swf_ResetTag(fonttag, fonttag->id);
    swf_SetBlock(fonttag, head, 4);
    swf_SetU8(fonttag, static_cast<U8>(tagname.size() + 1));
    swf_SetBlock(fonttag, reinterpret_cast<const U8 *>(tagname.c_str()),
                 static_cast<int>(tagname.size() + 1));
    swf_SetBlock(fonttag, reinterpret_cast<const U8 *>(rest.data()), static_cast<int>(rest.size()));
}

// ---------------------------------------------------------------------------
// .text

void s_text(const char *name, const char *text, const char *fontname, int size, RGBA colour)
{
    Font *font = knownFont(fontname);
    if (!font->numchars) {
        fakechar(name);
        return;
    }
    font = writtenFont(fontname);
    movieState.insertTag(TAG_DEFINETEXT2);
    swf_SetU16(tag, static_cast<U16>(id));
    Tag *texttag = tag;
    Rect r = swf_SetDefineText(tag, font, &colour, text, size);
    if (currentMovie()->fileVersion > 7) {
        movieState.insertTag(TAG_CSMTEXTSETTINGS);
        swf_SetU16(tag, static_cast<U16>(id));
        swf_SetU8(tag, 0x48);
        swf_SetU32(tag, 0);
        swf_SetU32(tag, 0);
        swf_SetU8(tag, 0);
    }
    s_addcharacter(name, static_cast<U16>(id), texttag, r);
    incrementid();
}

int c_text(StringMap *args)
{
    // The text height, size x 1024 / 100 twips, is a 16-bit field: a size
    // beyond it would wrap round to some other size, a negative one to a
    // giant.
    double pc = percent(lu(args, "size"));
    int size = static_cast<int>(pc);
    if (pc < 0 || size > 6399) {
        size = pc < 0 ? 0 : 6399;
        warning("size %s out of range, %d%% used", lu(args, "size"), size);
    }
    RGBA colour = parseColor(lu(args, "color"));
    s_text(lu(args, "name"), lu(args, "text"), lu(args, "font"), size, colour);
    return 0;
}

// ---------------------------------------------------------------------------
// .textshape

void s_textshape(const char *name, const char *fontname, float size, const char *text)
{
    Font *font = knownFont(fontname);
    // The text is drawn as UTF-8, so its first character decides, not its
    // first byte.
    U8 *p = reinterpret_cast<U8 *>(const_cast<char *>(text));
    unsigned first = readUTF8char(&p);
    int g =
        first < static_cast<unsigned>(font->maxascii) && font->ascii2glyph ? font->ascii2glyph[first] : -1;
    if (g < 0 || g >= font->numchars) {
        std::string character(text, reinterpret_cast<const char *>(p) - text);
        warning("no character 0x%02x (%s) in font \"%s\"", first, character.c_str(), fontname);
        fakechar(name);
        return;
    }
    if (dict_contains(&outlines, name))
        syntaxerror("outline %s defined twice", name);
    std::vector<int> wanted(static_cast<size_t>(font->numchars), 0);
    for (U8 *q = reinterpret_cast<U8 *>(const_cast<char *>(text)); *q;) {
        unsigned c = readUTF8char(&q);
        int glyph = c < static_cast<unsigned>(font->maxascii) && font->ascii2glyph ? font->ascii2glyph[c] : -1;
        if (glyph >= 0 && glyph < font->numchars)
            wanted[static_cast<size_t>(glyph)] = 1;
    }
    drawGlyphs(font, wanted.data());
    Drawer draw;
    swf_Shape11DrawerInit(&draw, nullptr);
    swf_DrawText(&draw, font, static_cast<int>(size * 100), reinterpret_cast<const U8 *>(text));
    draw.finish(&draw);
    Outline *outline = static_cast<Outline *>(jal_calloc(sizeof(Outline)));
    outline->shape = swf_ShapeDrawerToShape(&draw);
    outline->bbox = swf_ShapeDrawerGetBBox(&draw);
    draw.dealloc(&draw);
    dict_put(&outlines, name, outline);
}

int c_textshape(StringMap *args)
{
    float size = static_cast<float>(percent(lu(args, "size")) / 100);
    s_textshape(lu(args, "name"), lu(args, "font"), size, lu(args, "text"));
    return 0;
}

// ---------------------------------------------------------------------------
// .edittext

void s_edittext(const char *name, const char *fontname, int size, int width, int height, const char *text,
                RGBA *colour, int maxlength, const char *variable, int flags, int align)
{
    Font *font = nullptr;
    if (*fontname) {
        font = writtenFont(fontname);
        flags |= ET_USEOUTLINES;
    }
    movieState.insertTag(TAG_DEFINEEDITTEXT);
    swf_SetU16(tag, static_cast<U16>(id));
    Rect r = {0, 0, width, height};
    EditTextLayout layout = {static_cast<U8>(align), 0, 0, 0, 0};
    swf_SetEditText(tag, static_cast<U16>(flags), r, text, colour, maxlength,
                    static_cast<U16>(font ? font->id : 0), static_cast<U16>(size), &layout, variable);
    s_addcharacter(name, static_cast<U16>(id), tag, r);
    incrementid();
}

int c_edittext(StringMap *args)
{
    double fontheight = percent(lu(args, "size")) / 100 * 1024;
    if (fontheight < 0 || fontheight > 65535) {
        fontheight = fontheight < 0 ? 0 : 65535;
        warning("size %s out of range, %d%% used", lu(args, "size"),
                static_cast<int>(fontheight * 100 / 1024));
    }
    int size = static_cast<int>(fontheight);
    int width = parseTwip(lu(args, "width"));
    int height = parseTwip(lu(args, "height"));
    RGBA colour = parseColor(lu(args, "color"));
    int maxlength = parseInt(lu(args, "maxlength"));

    static const struct {
        const char *name;
        int bit;
    } bits[] = {
        {"password", ET_PASSWORD}, {"wordwrap", ET_WORDWRAP}, {"multiline", ET_MULTILINE},
        {"readonly", ET_READONLY}, {"html", ET_HTML},         {"noselect", ET_NOSELECT},
        {"border", ET_BORDER},     {"autosize", ET_AUTOSIZE},
    };
    int flags = 0;
    for (const auto &b : bits)
        if (flagSet(args, b.name))
            flags |= b.bit;

    const char *fontname = lu(args, "font");
    if (*fontname)
        knownFont(fontname);
    const char *align = lu(args, "align");
    int a;
    if (!*align || !strcmp(align, "left"))
        a = 0;
    else if (!strcmp(align, "right"))
        a = 1;
    else if (!strcmp(align, "center"))
        a = 2;
    else if (!strcmp(align, "justify"))
        a = 3;
    else
        syntaxerror("Unknown alignment: %s", align);

    s_edittext(lu(args, "name"), fontname, size, width, height, lu(args, "text"), &colour, maxlength,
               lu(args, "variable"), flags, a);
    return 0;
}
