#ifndef SWF_TAGNAMES_H
#define SWF_TAGNAMES_H

// What the library knows about tag ids: their names, which tags may stand in
// a sprite, which define a character or refer to one first, and accessors
// that find the id, depth, name or bounds of a tag without decoding all of
// it. The accessors read from the start of the data and leave the tag's read
// position where it was.

#include "swf/types.h"

// Tag id tables, each ended by -1, read from the flags of swf_taginfo
// (swf/tags.h): tags allowed in a sprite, defining and pseudo-defining tags.
extern const int *const swf_spritetagids;
extern const int *const swf_definingtagids;
extern const int *const swf_pseudodefiningtagids;

bool swf_isAllowedSpriteTag(const Tag *tag);
bool swf_isDefiningTag(const Tag *tag);
bool swf_isPseudoDefiningTag(const Tag *tag);
bool swf_isShapeTag(const Tag *tag);
bool swf_isPlaceTag(const Tag *tag);
bool swf_isTextTag(const Tag *tag);
bool swf_isFontTag(const Tag *tag);
bool swf_isImageTag(const Tag *tag);

// The upper-case name of a tag id, or null for ids without a name.
const char *swf_TagGetName(const Tag *tag);
const char *swf_TagIdName(int id);

// The character id at offset 0 of a defining or pseudo-defining tag.
U16 swf_GetDefineID(Tag *tag);
void swf_SetDefineID(Tag *tag, U16 id);
// The character a placement (or FreeCharacter, RemoveObject, StartSound)
// refers to; 0 when there is none.
U16 swf_GetPlaceID(Tag *tag);
// Depth of PlaceObject/2/3, RemoveObject/2 and SetTabIndex; -1 for others.
int swf_GetDepth(Tag *tag);
void swf_SetDepth(Tag *tag, U16 depth);
// Frame label, or instance name of a PlaceObject2/3; points into the data.
char *swf_GetName(Tag *tag);
Rect swf_GetDefineBBox(Tag *tag);
void swf_SetDefineBBox(Tag *tag, Rect rect);
RGBA swf_GetSWFBackgroundColor(Movie *movie);
// Moves every depth (and clip depth) of the movie's tags above the highest
// depth marked in the 65536-byte map.
void swf_RelocateDepth(Movie *movie, const U8 *used_depths);

// Byte offsets of the fields of a PlaceObject2 or PlaceObject3 record, -1
// for fields the record does not carry. Gives false for other tags and for
// records that end before the field they announce.
struct PlaceFieldOffsets {
    int flags;  // the first flag byte
    int flags2; // PlaceObject3 only, else 0
    int depth;
    int classname; // PlaceObject3 only
    int id;
    int matrix;
    int cxform;
    int ratio;
    int name;
    int clipdepth;
};
bool swf_GetPlaceFieldOffsets(Tag *tag, PlaceFieldOffsets *offsets);

#endif
