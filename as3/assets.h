// Asset bundles as SWF tags: the characters of every bundle the compiled
// code uses, with fresh ids, each bundle followed by its DoABC and
// SymbolClass tags.
#ifndef AS3_ASSETS_H
#define AS3_ASSETS_H

#include "as3/abc/assets.h"
#include "base/list.h"
#include "swf/types.h"

// Links the tags of the used bundles of the list (AssetBundle) behind tag
// (or makes a new chain for null) and gives the last of them; tag itself
// when no bundle is used.
Tag *swf_AssetsToTags(Tag *tag, List *bundles);

#endif
