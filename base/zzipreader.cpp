#include "base/zzipreader.h"

#include <cstdio>
#include <cstring>
#include <zzip/zzip.h>

static ZZIP_FILE *member_of(Reader *r)
{
    return static_cast<ZZIP_FILE *>(r->internal);
}

Reader *reader_init_zzipreader(Reader *r, zzip_file *member)
{
    memset(r, 0, sizeof(*r));
    r->read = reader_zzip_read;
    r->seek = reader_zzip_seek;
    r->dealloc = reader_zzip_dealloc;
    r->internal = member;
    r->type = READER_TYPE_ZZIP;
    r->mybyte = 0;
    r->bitpos = 8;
    r->pos = 0;
    return r;
}

int reader_zzip_read(Reader *r, void *data, int len)
{
    if (len <= 0)
        return 0;
    zzip_ssize_t n = zzip_file_read(member_of(r), data, static_cast<zzip_size_t>(len));
    if (n > 0)
        r->pos += static_cast<int>(n);
    return static_cast<int>(n);
}

int reader_zzip_seek(Reader *r, int pos)
{
    return static_cast<int>(zzip_seek(member_of(r), pos, SEEK_SET));
}

void reader_zzip_dealloc(Reader *r)
{
    memset(r, 0, sizeof(*r));
}
