#ifndef AS3_ABC_JALABC_H
#define AS3_ABC_JALABC_H

// The ABC model: one include for all of it.

#include "as3/abc/abc.h"
#include "as3/abc/abcdump.h"
#include "as3/abc/abcread.h"
#include "as3/abc/abcwrite.h"
#include "as3/abc/classgen.h"
#include "as3/abc/code.h"
#include "as3/abc/flow.h"
#include "as3/abc/listing.h"
#include "as3/abc/names.h"
#include "as3/abc/opcodes.h"
#include "as3/abc/pool.h"

#endif
