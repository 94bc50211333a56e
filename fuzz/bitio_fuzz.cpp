// Feeds arbitrary bytes to the stream readers: bit fields, integers, both
// variable-length encodings, strings, and the inflating reader (whose fatal
// zlib errors come back here through the exit hook).
#include <cstdint>
#include <cstdlib>

#include "base/bitio.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"

// Lets the input choose the calls: the low three bits of a selector byte pick the next read, so
// 0x0A picks case 2, a 32-bit integer. The length is checked only between rounds, so a value may
// start before the end and run past it.
static void read_fields(Reader *r, int length)
{
    while (r->pos < length) {
        int what = reader_readU8(r) & 7;
        switch (what) {
        case 0:
            // A second byte gives the width, 0 to 31 bits: 0x25 asks for 5.
            reader_readbits(r, reader_readU8(r) & 31);
            reader_resetbits(r);
            break;
        case 1:
            reader_readU16(r);
            reader_readS8(r);
            break;
        case 2:
            reader_readU32(r);
            break;
        case 3:
            read_compressed_uint(r);
            break;
        case 4:
            read_compressed_int(r);
            break;
        case 5:
            free(reader_readString(r));
            break;
        case 6:
            reader_readDouble(r);
            reader_readFloat(r);
            break;
        default:
            // No reset follows, so the next round starts with a byte partly used.
            reader_readbit(r);
            break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size < 1 || size > (1 << 20))
        return 0;
    int len = static_cast<int>(size - 1);
    const uint8_t *body = data + 1;
    jal_exit_hook = jumpExit;
    Reader src;
    reader_init_memreader(&src, body, len);
    if (data[0] & 1) {
        Reader z;
        reader_init_zlibinflate(&z, &src);
        if (!setjmp(fatal_exit)) {
            unsigned char buf[4096];
            // The upper seven bits set the read size, 1 to 128 bytes, which fits buf: 0x0B reads 6
            // at a time.
            int chunk = 1 + (data[0] >> 1);
            while (z.read(&z, buf, chunk) > 0) {
            }
        }
        // Reached both at the end of the data and after a jump back from a fatal error.
        z.dealloc(&z);
    } else {
        read_fields(&src, len);
    }
    // Released last, because the inflating reader draws its input from it.
    src.dealloc(&src);
    jal_exit_hook = nullptr;
    return 0;
}
