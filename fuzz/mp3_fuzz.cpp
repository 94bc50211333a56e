// Feeds arbitrary bytes to the MP3 frame walk as a file.
#include "base/mp3.h"
#include "fuzz/media_file.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size > (1 << 20))
        return 0;
    MemoryFile in(data, size);
    Mp3Sound mp3;
    if (mp3_read(&mp3, in.path)) {
        if (!mp3.NumFrames || !mp3.size)
            abort();
        mp3_clear(&mp3);
    }
    return 0;
}
