#include "tessel/movie.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/log.h"
#include "base/mem.h"
#include "base/strings.h"
#include "tessel/buttons.h"
#include "tessel/commands.h"
#include "tessel/easing.h"
#include "tessel/fonts.h"
#include "tessel/handlers.h"
#include "tessel/actionscript3.h"
#include "tessel/output.h"
#include "tessel/placement.h"
#include "tessel/tessel.h"
#include "tessel/timeline.h"
#include "tessel/values.h"

MovieState movieState;

Tag *MovieState::insertTag(U16 code)
{
    tag = swf_InsertTag(tag, code);
    return tag;
}

namespace
{

// The dictionaries of a movie, made at its .flash and freed at its end, with
// the function that frees each one's values.
const struct {
    Dict MovieState::*dict;
    void (*release)(void *value);
} kMovieDictionaries[] = {
    {&MovieState::instances, free_instance},
    {&MovieState::characters, free},
    {&MovieState::images, free},
    {&MovieState::textures, free},
    {&MovieState::outlines, free_outline},
    {&MovieState::gradients, free_gradient},
    {&MovieState::filters, free},
    {&MovieState::interpolations, free},
    {&MovieState::sounds, free},
};

bool isEmpty(const Rect &r)
{
    return !r.xmin && !r.ymin && !r.xmax && !r.ymax;
}

Tag *lastTag(Tag *t)
{
    while (t && t->next)
        t = t->next;
    return t;
}

// Removes the cut tag and everything after it; the tag before it becomes
// current.
void cutFrom(Movie *movie, Tag *cut)
{
    tag = cut->prev;
    while (cut)
        cut = swf_DeleteTag(movie, cut);
}

void freeMovie(Movie *movie)
{
    if (!movie)
        return;
    swf_FreeTags(movie);
    jal_free(movie);
}

void releaseEntry(BlockEntry *e)
{
    jal_free(e->name);
    jal_free(e->as3name);
    jal_free(e->filename);
    if (e->type == BLOCK_SPRITE)
        dict_free_all(&e->oldinstances, true, free_instance);
    freeMovie(e->movie);
    memset(e, 0, sizeof *e);
}

} // namespace

// ---------------------------------------------------------------------------
// Blocks, ids and characters

BlockEntry *pushBlock(int type)
{
    if (stackpos >= MAX_BLOCKS)
        syntaxerror("too many nested blocks (at most %d)", MAX_BLOCKS);
    BlockEntry *e = &stack[stackpos++];
    memset(e, 0, sizeof *e);
    e->type = type;
    return e;
}

Movie *currentMovie()
{
    return stackpos ? stack[0].movie : nullptr;
}

void incrementid()
{
    while (id < 65536 && idmap[id])
        id++;
    if (id >= 65536)
        syntaxerror("Out of character ids.");
    idmap[id] = 1;
}

Character *character_new()
{
    return static_cast<Character *>(jal_calloc(sizeof(Character)));
}

namespace
{

void registerCharacter(Dict *dict, const char *kind, const char *name, U16 id, Tag *ctag, Rect r)
{
    if (dict_contains(dict, name))
        syntaxerror("%s %s defined twice", kind, name);
    Character *c = character_new();
    c->definingTag = ctag;
    c->id = id;
    c->size = r;
    dict_put(dict, name, c);
}

} // namespace

void s_addcharacter(const char *name, U16 id, Tag *ctag, Rect r)
{
    registerCharacter(&characters, "character", name, id, ctag, r);

    if (do_exports)
        exportName(id, name);
}

void exportName(U16 id, const char *name)
{
    movieState.insertTag(TAG_NAMECHARACTER);
    swf_SetU16(tag, id);
    swf_SetString(tag, name);
    movieState.insertTag(TAG_EXPORTASSETS);
    swf_SetU16(tag, 1);
    swf_SetU16(tag, id);
    swf_SetString(tag, name);
}

void s_addimage(const char *name, U16 id, Tag *ctag, Rect r)
{
    registerCharacter(&images, "image", name, id, ctag, r);
}

Rect s_getCharBBox(const char *name)
{
    Character *c = static_cast<Character *>(dict_lookup(&characters, name));
    if (!c)
        syntaxerror("character '%s' unknown(2)", name);
    return c->size;
}

void s_getBitmapSize(const char *name, int *width, int *height)
{
    if (Character *image = static_cast<Character *>(dict_lookup(&images, name))) {
        *width = image->size.xmax;
        *height = image->size.ymax;
        return;
    }
    if (GradientDef *g = static_cast<GradientDef *>(dict_lookup(&gradients, name))) {
        *width = *height = g->radial ? 16384 : 32768;
        return;
    }
    syntaxerror("No such bitmap/gradient: %s", name);
}

// ---------------------------------------------------------------------------
// Dictionaries

void free_outline(void *record)
{
    Outline *o = static_cast<Outline *>(record);
    swf_ShapeFree(o->shape);
    jal_free(o);
}

void free_gradient(void *record)
{
    GradientDef *g = static_cast<GradientDef *>(record);
    jal_free(g->gradient.ratios);
    jal_free(g->gradient.rgba);
    jal_free(g);
}

void freeFontDictionary()
{
    dict_free_all(&fonts, true, free_font);
    cleanUp = nullptr;
}

namespace
{

// Everything of the movie that ended or failed except the fonts, which the
// pre-pass made for the whole run.
void freeMovieDictionaries()
{
    for (const auto &d : kMovieDictionaries)
        dict_free_all(&(movieState.*d.dict), true, d.release);
    endFontsOfMovie();
    noBlur = noBevel = noDropshadow = noGradientGlow = nullptr;
    jal_free(mainclass);
    mainclass = nullptr;

    // Only after a script error are there blocks still open.
    while (stackpos > 0)
        releaseEntry(&stack[--stackpos]);
    freeMovie(movieState.finishing_movie);
    jal_free(movieState.finishing_name);
    movieState.finishing_movie = nullptr;
    movieState.finishing_name = nullptr;
    tag = nullptr;
}

} // namespace

void freeDictionaries()
{
    freeMovieDictionaries();
    dict_free_all(&fonts, true, free_font);
    cleanUp = nullptr;
}

void initBuiltIns()
{
    // Every easing function that needs no parameter but the slope is there
    // under its own name, with slope 0.
    for (int i = 0; i < NUM_INTERPOLATION_FUNCTIONS; i++) {
        int family = easingFunctions[i].family;
        if (family != EASING_PLAIN && family != EASING_SLOPE)
            continue;
        Interpolation *inter = static_cast<Interpolation *>(jal_calloc(sizeof(Interpolation)));
        inter->function = i + 1;
        inter->slope = 0;
        dict_put(&interpolations, interpolationFunctions[i], inter);
    }

    GradientDef *none = static_cast<GradientDef *>(jal_calloc(sizeof(GradientDef)));
    none->gradient.num = 2;
    none->gradient.ratios = static_cast<U8 *>(jal_calloc(16 * sizeof(U8)));
    none->gradient.rgba = static_cast<RGBA *>(jal_calloc(16 * sizeof(RGBA)));
    none->gradient.ratios[0] = 0;
    none->gradient.ratios[1] = 255;
    dict_put(&gradients, "no_gradient", none);

    // The list parser reads no_filters itself; the entry keeps the name
    // taken. It is a neutral blur, should it ever be used as a filter.
    BlurFilter *placeholder = reinterpret_cast<BlurFilter *>(swf_NewFilter(FILTERTYPE_BLUR));
    placeholder->passes = 1;
    dict_put(&filters, "no_filters", placeholder);

    BlurFilter *blur = reinterpret_cast<BlurFilter *>(swf_NewFilter(FILTERTYPE_BLUR));
    blur->passes = 1;
    noBlur = reinterpret_cast<Filter *>(blur);
    dict_put(&filters, "no_blur", noBlur);

    BevelFilter *bevel = reinterpret_cast<BevelFilter *>(swf_NewFilter(FILTERTYPE_BEVEL));
    bevel->passes = 1;
    bevel->composite = 1;
    noBevel = reinterpret_cast<Filter *>(bevel);
    dict_put(&filters, "no_bevel", noBevel);

    DropShadowFilter *shadow = reinterpret_cast<DropShadowFilter *>(swf_NewFilter(FILTERTYPE_DROPSHADOW));
    shadow->passes = 1;
    shadow->composite = 1;
    noDropshadow = reinterpret_cast<Filter *>(shadow);
    dict_put(&filters, "no_dropshadow", noDropshadow);

    GradientGlowFilter *glow = reinterpret_cast<GradientGlowFilter *>(swf_NewFilter(FILTERTYPE_GRADIENTGLOW));
    glow->passes = 1;
    glow->composite = 1;
    glow->gradient = &none->gradient;
    noGradientGlow = reinterpret_cast<Filter *>(glow);
    dict_put(&filters, "no_gradientglow", noGradientGlow);
}

// ---------------------------------------------------------------------------
// Where the movie goes

namespace
{

// While a movie may go to standard output, descriptor 1 is a copy of
// standard error, so that log lines and other messages cannot end up inside
// the movie; the real standard output is kept here until a movie is
// written to it, and closed then.
bool stdout_diverted = false;
int movie_stdout = -1;

void stdoutToStderr()
{
    if (dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        return;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

void divertStdout()
{
    if (stdout_diverted)
        return;
    stdout_diverted = true;
    fflush(stdout);
    movie_stdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (movie_stdout >= 0)
        stdoutToStderr();
}

bool toStdout(const char *name)
{
    return do_cgi || !strcmp(name, "-");
}

// Writes the movie to standard output, or to a file that takes its name
// once the run has succeeded; a failure is a script error that says why.
// The movie loses its tags as they are written.
void writeMovie(Movie *movie, const char *name)
{
    if (toStdout(name)) {
        divertStdout();
        int ret = -1;
        errno = EBADF;
        if (movie_stdout >= 0) {
            errno = 0;
            if (do_cgi) {
                fflush(stdout);
                dup2(movie_stdout, STDOUT_FILENO);
                ret = swf_WriteCGI(movie);
                fflush(stdout);
                stdoutToStderr();
            } else {
                ret = swf_WriteSWFAndFree(movie_stdout, movie);
            }
            int error = ret < 0 ? errno : 0;
            if (close(movie_stdout) < 0 && ret >= 0) {
                ret = -1;
                error = errno;
            }
            errno = error ? error : EIO;
            movie_stdout = -1;
        }
        if (ret < 0)
            syntaxerror("%s failed: %s", do_cgi ? "WriteCGI()" : "WriteSWF()", strerror(errno));
        return;
    }
    writeMovieFile(movie, name);
}

} // namespace

void prepareOutput(const Token *tokens)
{
    // A script names standard output with the value "-" (of filename or
    // name, which only an -o name overrides); any such value counts.
    bool diverted = toStdout(outputname);
    if (!override_outputname && tokens) {
        for (const Token *t = tokens; t->type != END && !diverted; t++)
            if (t->type != COMMAND && t->type != LABEL && !strcmp(t->text, "-"))
                diverted = true;
    }
    if (diverted)
        divertStdout();
}

// ---------------------------------------------------------------------------
// .flash

void s_swf(const char *name, Rect r, int version, int fps, int compress, RGBA background)
{
    if (stackpos)
        syntaxerror(".swf blocks can't be nested");

    Movie *movie = static_cast<Movie *>(jal_calloc(sizeof(Movie)));
    movie->fileVersion = static_cast<U8>(version);
    movie->compressed = static_cast<U8>(compress);
    movie->movieSize = r;
    movie->frameRate = static_cast<U16>(fps);
    movie->firstTag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    swf_SetU8(movie->firstTag, background.r);
    swf_SetU8(movie->firstTag, background.g);
    swf_SetU8(movie->firstTag, background.b);
    tag = movie->firstTag;

    for (const auto &d : kMovieDictionaries)
        dict_init(&(movieState.*d.dict), 16);

    BlockEntry *e = pushBlock(BLOCK_FLASH);
    e->filename = qstrdup(name);
    e->movie = movie;
    e->oldframe = -1;
    cleanUp = freeDictionaries;
    initBuiltIns();

    currentframe = 0;
    memset(&currentrect, 0, sizeof currentrect);
    currentdepth = 1;

    memset(idmap, 0, sizeof idmap);
    idmap[0] = 1;
    incrementid();
}

namespace
{

// An integer prefix of the text (0 when there is none), held to the int range.
int leadingInt(const char *text)
{
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

int c_flash(StringMap *args)
{
    const char *filename_arg = lu(args, "filename");
    const char *name_arg = lu(args, "name");
    const char *compress_arg = lu(args, "compress");
    const char *change_arg = lu(args, "change-sets-all");

    const char *output = outputname;
    if (!*filename_arg && *name_arg) {
        msg("<notice> line %d: .flash name=... is deprecated, use .flash filename=...", line);
        if (!override_outputname)
            output = name_arg;
    } else if (*filename_arg && !override_outputname) {
        output = filename_arg;
    }

    const char *version_arg = lu(args, "version");
    int version = parseInt(version_arg);
    if (version < 0 || version > 255)
        syntaxerror("version %s out of range (0 to 255)", version_arg);

    int compress;
    if (!strcmp(compress_arg, "default"))
        compress = version > 5 ? 1 : 0;
    else if (!strcmp(compress_arg, "yes") || !strcmp(compress_arg, "compress"))
        compress = 1;
    else if (!strcmp(compress_arg, "no"))
        compress = 2; // neither 0 (by version), 1 (always) nor 8: never
    else
        syntaxerror("value \"%s\" not supported for the compress argument", compress_arg);

    // A flag of this movie: an earlier movie of the same run does not hand it on.
    change_sets_all = 0;
    if (!strcmp(change_arg, "yes"))
        change_sets_all = 1;
    else if (strcmp(change_arg, "no"))
        syntaxerror("value \"%s\" not supported for the change-sets-all argument", change_arg);

    do_exports = leadingInt(lu(args, "export"));
    jal_free(mainclass);
    mainclass = qstrdup(lu(args, "mainclass"));

    Rect r = parseBox(lu(args, "bbox"));
    const char *fps_arg = lu(args, "fps");
    double rate = static_cast<double>(parseFloat(fps_arg)) * 256;
    if (!(rate >= 0 && rate < 65536))
        syntaxerror("frame rate %s out of range (0 to 255.99)", fps_arg);
    RGBA background = parseColor(lu(args, "background"));

    s_swf(output, r, version, static_cast<int>(rate), compress, background);
    return 0;
}

// ---------------------------------------------------------------------------
// .sprite

void s_sprite(const char *name, const Rect *scalegrid, const char *as3name)
{
    movieState.insertTag(TAG_DEFINESPRITE);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_SetU16(tag, 0);

    BlockEntry *e = pushBlock(BLOCK_SPRITE);
    e->oldframe = currentframe;
    e->olddepth = currentdepth;
    e->oldrect = currentrect;
    e->oldinstances = instances;
    e->tag = tag;
    e->id = static_cast<U16>(id);
    e->name = qstrdup(name);
    e->as3name = qstrdup(as3name);
    if (scalegrid)
        e->scalegrid = *scalegrid;

    dict_init(&instances, 16);
    currentframe = 0;
    currentdepth = 1;
    memset(&currentrect, 0, sizeof currentrect);
    incrementid();
}

int c_sprite(StringMap *args)
{
    const char *grid = lu(args, "scalinggrid");
    Rect r = {0, 0, 0, 0};
    if (*grid)
        r = parseBox(grid);
    s_sprite(lu(args, "name"), *grid ? &r : nullptr, lu(args, "as3name"));
    return 0;
}

// ---------------------------------------------------------------------------
// .end

namespace
{

void addSymbolClass(const BlockEntry *e)
{
    if (!e->as3name || !*e->as3name)
        return;
    movieState.insertTag(TAG_SYMBOLCLASS);
    swf_SetU16(tag, 1);
    swf_SetU16(tag, e->id);
    swf_SetString(tag, e->as3name);
}

void s_endSWF()
{
    BlockEntry *e = &stack[stackpos - 1];
    Movie *movie = e->movie;

    // The tokens read so far are done with: the records of the timeline,
    // made next, take their room.
    dropReadTokens();
    writeInstances(&instances);
    if (e->cut)
        cutFrom(movie, e->cut);

    // The movie is off the stack from here on; freeDictionaries releases it.
    movieState.finishing_movie = movie;
    movieState.finishing_name = e->filename;
    U8 as3 = e->as3;
    e->movie = nullptr;
    e->filename = nullptr;
    releaseEntry(e);
    stackpos--;

    tag = lastTag(movie->firstTag);
    movieState.insertTag(TAG_SHOWFRAME);
    if (as3)
        s_writeAS3(movie);
    tag = lastTag(movie->firstTag);
    movieState.insertTag(TAG_END);

    swf_OptimizeTagOrder(movie);
    if (optimize)
        swf_Optimize(movie);

    Rect &stage = movie->movieSize;
    if (stage.xmax == stage.xmin || stage.ymax == stage.ymin) {
        stage = currentrect;
        if (stage.xmax == stage.xmin || stage.ymax == stage.ymin) {
            stage.xmax += 20;
            stage.ymax += 20;
            warning("Empty bounding box for movie");
        }
    }

    // The instances and their histories are done with: the movie, written
    // next, takes their room.
    dict_free_all(&instances, true, free_instance);
    writeMovie(movie, movieState.finishing_name);
    // Later movies may write the fonts again.
    freeMovieDictionaries();
    cleanUp = fonts.slots ? freeFontDictionary : nullptr;
}

void s_endSprite()
{
    BlockEntry *e = &stack[stackpos - 1];
    Rect r = currentrect;

    writeInstances(&instances);
    if (e->cut)
        cutFrom(currentMovie(), e->cut);

    tag = lastTag(tag);
    movieState.insertTag(TAG_SHOWFRAME);
    movieState.insertTag(TAG_END);
    tag = e->tag;
    swf_FoldSprite(tag);
    if (tag->next)
        syntaxerror("internal error(7)");
    if (!isEmpty(e->scalegrid)) {
        movieState.insertTag(TAG_DEFINESCALINGGRID);
        swf_SetU16(tag, e->id);
        swf_SetRect(tag, &e->scalegrid);
    }

    dict_free_all(&instances, true, free_instance);
    currentframe = e->oldframe;
    currentrect = e->oldrect;
    currentdepth = e->olddepth;
    instances = e->oldinstances;
    memset(&e->oldinstances, 0, sizeof e->oldinstances);

    s_addcharacter(e->name, e->id, e->tag, r);
    addSymbolClass(e);
    releaseEntry(e);
    stackpos--;
}

void s_endButton()
{
    BlockEntry *e = &stack[stackpos - 1];
    s_finishButton(e->tag);
    // Tags that commands inside the button inserted after it (a .put, a
    // shape) stay before the tags that follow; a later sprite would
    // otherwise take them in with its own.
    Tag *after = e->tag;
    while (after != tag && after->next)
        after = after->next;
    if (after != tag)
        tag = e->tag;
    s_addcharacter(e->name, e->id, e->tag, currentrect);
    currentrect = e->oldrect;
    addSymbolClass(e);
    releaseEntry(e);
    stackpos--;
}

} // namespace

void s_end()
{
    if (!stackpos)
        syntaxerror(".end unexpected");
    switch (stack[stackpos - 1].type) {
    case BLOCK_FLASH:
        s_endSWF();
        break;
    case BLOCK_SPRITE:
        s_endSprite();
        break;
    case BLOCK_CLIP:
        s_endClip();
        break;
    case BLOCK_BUTTON:
        s_endButton();
        break;
    default:
        syntaxerror("internal error 1");
    }
}

int c_end(StringMap *)
{
    s_end();
    return 0;
}

void s_close()
{
    if (!stackpos)
        return;
    switch (stack[stackpos - 1].type) {
    case BLOCK_FLASH:
        syntaxerror("End of file encountered in .flash block");
    case BLOCK_SPRITE:
        syntaxerror("End of file encountered in .sprite block");
    case BLOCK_CLIP:
        syntaxerror("End of file encountered in .clip block");
    case BLOCK_BUTTON:
        syntaxerror("End of file encountered in .button block");
    }
}
