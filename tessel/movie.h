#ifndef TESSEL_MOVIE_H
#define TESSEL_MOVIE_H

// The movie being compiled: the stack of open blocks, the current tag, the
// character ids, the dictionaries of named things, and the writing of the
// finished movie.
//
// How a command adds to the movie:
// - New tags go after the current tag: `movieState.insertTag(code);` makes
//   one there, and it is the current tag (`tag`) to fill. Never insert
//   anywhere else, so that tags keep script order and land inside the
//   innermost open sprite.
// - A defining command writes the character id `id` into its tag, registers
//   the character with s_addcharacter (or s_addimage for bitmaps), and then
//   calls incrementid() to reserve the next id.
// - Named records go into the dictionaries below with dict_put; check for the
//   name first (dict_contains) and report "... %s defined twice". Values are
//   allocated with jal_alloc/jal_calloc (or malloc) and freed by
//   freeDictionaries with the release function that the list of the movie's
//   dictionaries (tessel/movie.cpp) names for each.
// - A command that opens a block (a clip, a button) takes a stack entry with
//   pushBlock(); the entry's type selects what .end does (see s_end). A clip
//   sets its entry's tag (its PlaceObject2); s_endClip pops the entry itself.
//   A button sets tag (its DefineButton2), id, name, as3name (owned copies)
//   and oldrect, and empties currentrect; .end then calls s_finishButton,
//   registers the button with the rect collected meanwhile and restores it.
// - .frame with cut sets the innermost entry's cut; .end removes that tag and
//   everything after it before the block's last frame is closed.
// - The timeline of the innermost block is currentframe, currentdepth,
//   currentrect and instances; a block that has a timeline of its own saves
//   them in its entry and restores them at its end.
// - What .end needs from the commands of other blocks and timelines
//   (writeInstances, s_endClip, s_finishButton, s_writeAS3) is declared with
//   those commands.
// - A script error runs cleanUp. From .flash to its .end that is
//   freeDictionaries, which also releases the open blocks and the movie; the
//   font pre-pass creates fonts (dict_init(&fonts, 16)) and sets cleanUp to
//   freeFontDictionary, which it is again between movies.

#include "base/dict.h"
#include "swf/jalswf.h"
#include "tessel/scanner.h"

// ---------------------------------------------------------------------------
// Records kept in the dictionaries

struct Character {
    Tag *definingTag;
    int id;    // used as U16
    Rect size; // bounding box, twips
};

// An easing definition: function is 1..34 (the position in the table of
// easing functions plus one); the other fields are the parameters some of
// those functions read.
struct Interpolation {
    int function;
    float slope;
    float speed;
    float amplitude; // twips
    float growth;
    float damping;
    int bounces;
};

// A named gradient. The arrays of gradient have room for 16 stops and are
// freed with the record (free_gradient); filters and fill styles that use
// the gradient share them.
struct GradientDef {
    Gradient gradient;
    U8 radial;
    int rotate; // degrees
};

// A path drawn once and painted by later shapes: the shape holds the records
// drawn with fill style 1 and line style 1 selected.
struct Shape;
struct Outline {
    Shape *shape;
    Rect bbox; // twips
};

struct SoundDef {
    U16 id;
    Tag *tag; // the last tag written for the sound
};

// Records of the placement, timeline and font commands; they are defined by
// those commands.
struct Instance;
struct Font;

// ---------------------------------------------------------------------------
// The block stack

enum {
    BLOCK_FLASH = 0,
    BLOCK_SPRITE = 1,
    BLOCK_CLIP = 2,
    BLOCK_BUTTON = 3,
};

#define MAX_BLOCKS 256

struct BlockEntry {
    int type;       // BLOCK_*
    Movie *movie;   // flash
    char *filename; // flash: where the movie goes ("-" = standard output)
    U8 as3;         // flash: ActionScript 3 was compiled for this movie
    Tag *tag;       // the block's defining tag (DefineSprite, DefineButton2, a clip's PlaceObject2)
    U16 id;         // the block's character id
    char *name;     // owned
    char *as3name;  // owned, may be null or empty
    U16 olddepth;   // the enclosing timeline, restored at the block's end
    int oldframe;   // -1 for flash
    Dict oldinstances;
    Rect oldrect;
    Tag *cut;       // first tag removed (with everything after it) at the end; or null
    Rect scalegrid; // sprite; all zero = none
};

// A new all-zero entry of the type on top of the stack; opening more than
// MAX_BLOCKS blocks is a script error.
BlockEntry *pushBlock(int type);

// ---------------------------------------------------------------------------
// The state of the movie being compiled

struct MovieState {
    // The block stack; the innermost open block is stack[stackpos - 1].
    BlockEntry stack[MAX_BLOCKS] = {};
    int stackpos = 0;

    // The timeline of the innermost block.
    int currentframe = 0;  // 0-based
    U16 currentdepth = 1;  // depth of the next new instance, from 1
    Rect currentrect = {}; // union of the placed instances' bounds; all zero = empty
    Dict instances = {};   // name -> Instance
    Tag *tag = nullptr;    // new tags are inserted after this one

    // Character ids.
    U8 idmap[65536] = {}; // 1 = in use
    int id = 0;           // the id the next definition takes; already marked

    // The dictionaries of the open movie (C-string keys, 16 slots), made at
    // .flash and freed at its .end. They own their keys; their values are
    // freed as the list of them in tessel/movie.cpp says.
    Dict characters = {};     // Character
    Dict images = {};         // Character of a bitmap
    Dict textures = {};       // FillStyle (gradient arrays shared)
    Dict outlines = {};       // Outline
    Dict gradients = {};      // GradientDef
    Dict filters = {};        // Filter
    Dict interpolations = {}; // Interpolation
    Dict sounds = {};         // SoundDef
    // Font, made once per run by the font pre-pass (not at .flash) and kept
    // for every movie of the run.
    Dict fonts = {};

    // The neutral filters of the built-ins, the ends that an appearing or
    // disappearing filter is interpolated from or to.
    Filter *noBlur = nullptr;
    Filter *noBevel = nullptr;
    Filter *noDropshadow = nullptr;
    Filter *noGradientGlow = nullptr;

    // Flags of the open movie.
    int change_sets_all = 0;   // .flash change-sets-all=yes
    int do_exports = 0;        // .flash export: every character also gets a name and an export
    char *mainclass = nullptr; // .flash mainclass, "" when not given

    // A movie taken off the stack at its .end and not yet released.
    Movie *finishing_movie = nullptr;
    char *finishing_name = nullptr;

    // A new tag of the code after the current tag, which it then is.
    Tag *insertTag(U16 code);
};

// The one movie state of the run; a run ends by giving it a fresh one.
extern MovieState movieState;

// Its fields, under the names the commands use.
inline BlockEntry (&stack)[MAX_BLOCKS] = movieState.stack;
inline int &stackpos = movieState.stackpos, &currentframe = movieState.currentframe;
inline U16 &currentdepth = movieState.currentdepth;
inline Rect &currentrect = movieState.currentrect;
inline Tag *&tag = movieState.tag;
inline U8 (&idmap)[65536] = movieState.idmap;
inline int &id = movieState.id;
inline Dict &instances = movieState.instances, &characters = movieState.characters,
            &images = movieState.images, &textures = movieState.textures, &outlines = movieState.outlines,
            &gradients = movieState.gradients, &filters = movieState.filters,
            &interpolations = movieState.interpolations, &sounds = movieState.sounds,
            &fonts = movieState.fonts;
inline Filter *&noBlur = movieState.noBlur, *&noBevel = movieState.noBevel,
              *&noDropshadow = movieState.noDropshadow, *&noGradientGlow = movieState.noGradientGlow;
inline int &change_sets_all = movieState.change_sets_all, &do_exports = movieState.do_exports;
inline char *&mainclass = movieState.mainclass;

// The Movie of the open .flash block (null when none is open); its
// fileVersion is the version the commands write for.
Movie *currentMovie();

// Marks id when it is free, else moves it to the next free id above and
// marks that one. "Out of character ids." when there is none.
void incrementid();

Character *character_new();

void free_outline(void *outline);
void free_gradient(void *gradientdef);

// ---------------------------------------------------------------------------
// Operations

// Registers a character under its name; with exports on it also inserts a
// NameCharacter and an ExportAssets tag after the current tag.
void s_addcharacter(const char *name, U16 id, Tag *tag, Rect r);
// The NameCharacter and ExportAssets tags that give character id the name,
// after the current tag.
void exportName(U16 id, const char *name);
void s_addimage(const char *name, U16 id, Tag *tag, Rect r);
Rect s_getCharBBox(const char *name);
// Width and height in twips of an image, or of a gradient's square.
void s_getBitmapSize(const char *name, int *width, int *height);

// .flash bbox background version fps name filename compress change-sets-all
// export mainclass, .sprite name scalinggrid as3name, .end
int c_flash(StringMap *args);
int c_sprite(StringMap *args);
int c_end(StringMap *args);

void s_swf(const char *name, Rect r, int version, int fps, int compress, RGBA background);
void s_sprite(const char *name, const Rect *scalegrid, const char *as3name);
void s_end();
void s_close();

// Fills the built-in interpolations, the gradient no_gradient and the
// neutral filters into the new movie's dictionaries.
void initBuiltIns();
// Frees every dictionary with its values (fonts included) and clears
// cleanUp. While blocks are still open (a script error), it also releases
// them and the movie.
void freeDictionaries();
void freeFontDictionary();

// Log lines and anything else printed on standard output must not land in a
// movie that goes there (-C, -o -, or filename=- in a .flash). Called once
// the script is scanned, before the first command runs.
void prepareOutput(const Token *tokens);

#endif
