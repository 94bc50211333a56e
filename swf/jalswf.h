#ifndef SWF_JALSWF_H
#define SWF_JALSWF_H

// The SWF library: one include for all of it.

#include "swf/actions.h"
#include "swf/bitmaps.h"
#include "swf/buttons.h"
#include "swf/drawer.h"
#include "swf/dump.h"
#include "swf/filters.h"
#include "swf/fonts.h"
#include "swf/movie.h"
#include "swf/objects.h"
#include "swf/path.h"
#include "swf/records.h"
#include "swf/shapes.h"
#include "swf/sounds.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/text.h"
#include "swf/tagtools.h"
#include "swf/types.h"

#endif
