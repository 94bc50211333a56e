// Feeds arbitrary bytes to the WAV reader as a file, converts what it reads
// to 16-bit mono and writes the result.
#include "base/wav.h"
#include "fuzz/media_file.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size > (1 << 20))
        return 0;
    MemoryFile in(data, size);
    WavSound wav;
    if (!wav_read(&wav, in.path))
        return 0;
    // Rates far below the target repeat every sample thousands of times;
    // that is correct but only slows the search down.
    WavSound mono;
    if (wav.sampsPerSec >= 4000 && wav_convert2mono(&wav, &mono, 44100)) {
        MemoryFile out(nullptr, 0);
        wav_write(&mono, out.path);
        free(mono.data);
    }
    free(wav.data);
    return 0;
}
