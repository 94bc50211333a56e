#ifndef BASE_BASE_H
#define BASE_BASE_H

#include "base/bitio.h"
#include "base/crc.h"
#include "base/dict.h"
#include "base/files.h"
#include "base/list.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/membuf.h"
#include "base/strings.h"
#include "base/utf8.h"

#endif
