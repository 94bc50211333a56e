#ifndef AS3_ABC_ABCWRITE_H
#define AS3_ABC_ABCWRITE_H

// The ABC file writer: an AbcFile as the bytes of an ABC file (version
// 46.16) in a tag, behind the DoABC header (flags and name) when the tag is a
// DoABC tag (code 82). It completes the model first: classes get the
// initialisers they were built without, and methods, classes and bodies are
// numbered. Every body's code is analysed for its header figures (a body
// whose analysis fails is an internal consistency failure). The file is
// written twice around the constant-pool optimisation, so that the most used
// constants get the shortest indices.

#include "as3/abc/abc.h"
#include "as3/abc/pool.h"
#include "swf/types.h"

// Writes the whole file into the tag, replacing what the tag held.
void swf_WriteABC(Tag *tag, AbcFile *file);
// One writing pass with the given pool (a new one for null), which it
// returns; a null file writes an empty file.
ConstantPool *writeABC(Tag *tag, AbcFile *file, ConstantPool *pool);
void traits_write(ConstantPool *pool, Tag *tag, List *traits);

#endif
