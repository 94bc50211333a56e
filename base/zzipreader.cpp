/*
 * Plugs an open archive member into the Reader interface: the init call stores the three callbacks
 * and the member, and read and seek fetch that member back from internal. A read adds to pos but a
 * seek does not, so after a seek pos is a count of bytes delivered, not an offset.
 */
#include "base/zzipreader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <zzip/zzip.h>

static ZZIP_FILE *member_of(Reader *r)
{
    return static_cast<ZZIP_FILE *>(r->internal);
}

Reader *reader_init_zzipreader(Reader *r, zzip_file *member)
{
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
    // An empty request is no error, though zziplib answers one on a
    // deflated member with -1.
    if (len <= 0)
        return 0;
    zzip_ssize_t n = zzip_file_read(member_of(r), data, static_cast<zzip_size_t>(len));
    if (n > 0)
        r->pos += static_cast<int>(n);
    return static_cast<int>(n);
}

int reader_zzip_seek(Reader *r, int pos)
{
    zzip_off_t offset = zzip_seek(member_of(r), pos, SEEK_SET);
    // An offset past INT_MAX would not fit the return type, so it is reported as -1, like a failed
    // seek.
    return offset < 0 || offset > INT_MAX ? -1 : static_cast<int>(offset);
}

void reader_zzip_dealloc(Reader *r)
{
    memset(r, 0, sizeof(*r));
}
