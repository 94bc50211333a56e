#ifndef SWF_TAGTOOLS_H
#define SWF_TAGTOOLS_H

// Operations on whole tag lists: folding sprites into their DefineSprite and
// back, moving tags out of sprites that may not stand there, finding the
// character ids that tags refer to, renumbering characters and merging
// duplicate definitions.

#include "swf/types.h"

// ---------------------------------------------------------------------------
// Sprites. A folded DefineSprite holds its whole timeline (inner tags with
// their headers); an unfolded one holds only its id and frame count, and its
// tags follow it in the list up to and including its End.

bool swf_IsFolded(const Tag *tag);
void swf_FoldSprite(Tag *tag);
void swf_FoldAll(Movie *movie);
void swf_UnFoldSprite(Tag *tag);
void swf_UnFoldAll(Movie *movie);
// Unfolds every sprite, then moves each tag that may not stand in a sprite
// (and each nested sprite with its tags) in front of its sprite.
void swf_OptimizeTagOrder(Movie *movie);

// ---------------------------------------------------------------------------
// Character-id references: byte offsets of the U16 character ids a tag
// refers to (for folded sprites: offsets into the sprite's data).

typedef void (*UsedIdCallback)(Tag *tag, int offset, void *user);

int swf_GetNumUsedIDs(Tag *tag);
// offsets must hold swf_GetNumUsedIDs(tag) entries.
void swf_GetUsedIDs(Tag *tag, int *offsets);
// Reports base + the offset of every reference, in order. Rewinds the tag.
void enumerateUsedIDs(Tag *tag, int base, UsedIdCallback callback, void *user);
// The style-array walkers at the tag's read position (version 1 to 4 as for
// DefineShape to DefineShape4; morph selects the morph-shape forms). They
// give false when they met a fill style they do not know: the data after it
// cannot be read.
bool enumerateUsedIDs_styles(Tag *tag, UsedIdCallback callback, void *user, int version, int morph);
bool enumerateUsedIDs_fillstyle(Tag *tag, int index, UsedIdCallback callback, void *user, int version,
                                int morph);
bool enumerateUsedIDs_linestyle(Tag *tag, int index, UsedIdCallback callback, void *user, int version,
                                int morph);
// Reads a MORPHGRADIENT; null gradients read and discard. The arrays come
// from jal_calloc.
void swf_GetMorphGradient(Tag *tag, Gradient *start, Gradient *end);

// ---------------------------------------------------------------------------
// Renumbering

// Moves the movie's character ids out of the way of those marked in the
// 65536-byte map used, and marks the ids the movie ends up defining. 1 on
// success, 0 when ids ran out or a reference was not explained.
int swf_Relocate(Movie *movie, U8 *used);
// Replaces every defined and referenced id by map[id] where that is >= 0.
void swf_Relocate2(Movie *movie, const int *map);
// Appends list2 to list1, its ids and depths moved out of the way of those
// of list1. Returns the first tag of the joined list.
Tag *swf_Concatenate(Tag *list1, Tag *list2);
// Folds all sprites and deletes definitions whose content equals an earlier
// one, redirecting every reference to the one that stays.
void swf_Optimize(Movie *movie);

#endif
