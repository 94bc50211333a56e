#ifndef AS3_ABC_ASSETS_H
#define AS3_ABC_ASSETS_H

// Assets: the SWF characters that the classes of an ABC file stand for. A
// movie is read into one asset per character (its defining tag, the tags
// that add to it, and the characters these tags refer to); the classes that
// a SymbolClass tag binds to characters get their asset; assets are written
// out again with fresh character ids, every character before the tags that
// refer to it.

#include <cstdio>

#include "as3/abc/abc.h"
#include "base/dict.h"
#include "base/list.h"
#include "swf/types.h"

struct Asset;

// A character id inside a tag's data and the asset it names (null when the
// movie defines no such character).
struct AssetDependency {
    Asset *asset;
    int position;
};

struct AssetTag {
    Tag *tag;
    AssetDependency *dependencies;
    int count;
};

struct Asset {
    List *tags; // AssetTag: the defining tag first
    U16 id;     // the id given when written
};

struct AssetResolver {
    Asset **ids;   // 65536 entries, by character id
    Dict *classes; // class name -> Asset
};

AssetResolver *swf_ParseAssets(Movie *movie);
// Frees the records, not the tags.
void swf_FreeAssets(AssetResolver *resolver);
// The classes of the file whose names the movie's SymbolClass tags bound get
// their asset.
void swf_ResolveAssets(AssetResolver *resolver, AbcFile *file);
// A SymbolClass body for the classes of the file that have an asset.
void swf_WriteABCSymbols(Tag *tag, AbcFile *file);
void swf_DumpAsset(FILE *fo, Asset *asset, const char *prefix);

// Writes assets behind each other with ids counted from 1; an asset is
// written once, however many classes or tags refer to it.
struct AssetWriter {
    Dict *written; // Asset -> itself
    int next_id;
    Tag *last; // the tag behind which the next one goes (null: none yet)
    Tag *first;
};

void assetwriter_init(AssetWriter *w);
void assetwriter_free(AssetWriter *w);
// Links the asset's tags (after the assets they refer to) behind w->last.
void swf_WriteAsset(AssetWriter *w, Asset *asset);

#endif
