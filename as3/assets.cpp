/*
 * Appends each used bundle to the tag chain: first the asset characters of its classes, then its
 * DoABC tag, then its SymbolClass tag. One AssetWriter serves the whole run, and its last tag
 * marks where the next one is linked.
 */
#include "as3/assets.h"

#include "as3/abc/abcwrite.h"
#include "as3/registry.h"
#include "swf/tags.h"

Tag *swf_AssetsToTags(Tag *tag, List *bundles)
{
    AssetWriter w;
    assetwriter_init(&w);
    w.last = tag;
    for (AssetBundle *b : list_items<AssetBundle>(bundles)) {
        if (!b->used)
            continue;
        AbcFile *file = b->file;
        for (int i = 0; i < file->classes->num; i++) {
            AbcClass *c = static_cast<AbcClass *>(array_getvalue(file->classes, i));
            if (c->asset)
                swf_WriteAsset(&w, c->asset);
        }
        Tag *abc = swf_InsertTag(w.last, TAG_DOABC);
        swf_WriteABC(abc, file);
        Tag *symbols = swf_InsertTag(abc, TAG_SYMBOLCLASS);
        swf_WriteABCSymbols(symbols, file);
        // The next bundle's characters have to follow this bundle's symbol tag.
        w.last = symbols;
    }
    Tag *last = w.last;
    assetwriter_free(&w);
    return last;
}
