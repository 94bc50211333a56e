#ifndef AS3_ABC_ABCDUMP_H
#define AS3_ABC_ABCDUMP_H

// A text dump of an ABC file, typically one just read (abcread.h): its name
// and metadata, every class with its initialisers, traits and methods,
// every script, then the methods that neither names, each method body with
// its code listing (listing.h). Every line starts with the caller's prefix,
// so that the dump can sit inside a larger listing. A second printer lists a
// constant pool with its use counts.

#include <cstdio>

#include "as3/abc/abc.h"
#include "as3/abc/pool.h"
#include "base/dict.h"

// Prints the file on fo and returns it.
AbcFile *swf_DumpABC(FILE *fo, AbcFile *file, const char *prefix);

// One method with its body: attribute text and kind word ("method",
// "constructor", ...), the name it is shown under, the method. The method is
// entered into shown (pointer keys) when that is given.
void dump_method(FILE *fo, const char *prefix, const char *attr, const char *type, const char *name,
                 AbcMethod *m, AbcFile *file, Dict *shown);
void traits_dump(FILE *fo, const char *prefix, List *traits, AbcFile *file, Dict *shown);

// Flags: 0x01 lists the entries of every table but the doubles, 0x02 those
// of the doubles; with 0 only the table sizes are printed.
void pool_dump(ConstantPool *pool, FILE *fo, int flags);

// The tags of a class's asset, printed inside its class with the class's
// inner prefix: swf_DumpAsset, or what a caller puts in its place (null
// prints no asset).
extern void (*abc_dump_asset)(FILE *fo, Asset *asset, const char *prefix);

#endif
