#ifndef BASE_ZZIPREADER_H
#define BASE_ZZIPREADER_H

// A Reader over one member of a ZIP archive, read through zziplib. Only in
// builds with zziplib (TESSEL_HAVE_ZZIP).
#ifdef TESSEL_HAVE_ZZIP

#include "base/bitio.h"

struct zzip_file;

// The caller opens the member and owns it: dealloc clears the Reader and
// leaves the member open for its owner to close.
Reader *reader_init_zzipreader(Reader *r, zzip_file *member);
int reader_zzip_read(Reader *r, void *data, int len); // pos grows by what was read
int reader_zzip_seek(Reader *r, int pos);             // from the member's start; pos unchanged
void reader_zzip_dealloc(Reader *r);

#endif
#endif
