/*
 * Puts outside material into the movie: images, sounds, video streams, QuickTime links and whole
 * SWF files. The c_ functions look up a command's arguments and call the s_ functions, which write
 * the tags. There insertTag makes the new tag the global tag, the swf_ calls fill it, and the
 * global id is written into it and registered under the script's name. incrementid then moves on,
 * so an id has to be used or saved before that call. What the libraries print is held by a
 * LibraryOutput and ends up in the error message or the log.
 */
#include "tessel/media.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "base/log.h"
#include "base/mem.h"
#include "base/mp3.h"
#include "base/png.h"
#include "base/strings.h"
#include "base/wav.h"
#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/exitas.h"
#include "tessel/fonts.h"
#include "tessel/handlers.h"
#include "tessel/libraries.h"
#include "tessel/movie.h"
#include "tessel/shapes.h"
#include "tessel/values.h"

namespace
{

// Bitmap sizes are U16 fields.
const unsigned kMaxImageSide = 65535;

// Sounds are written at this rate, in blocks of this many samples.
const int kSoundRate = 44100;
const uint32_t kSoundBlock = 1152;

// Takes just the file name, so that it can also be handed to ExitAs. The library's words come from
// the running capture, which has to be still running for them to appear.
[[noreturn]] void imageError(const char *filename)
{
    syntaxerror("Image \"%s\" not found, or contains errors%s", filename, libraryReason().c_str());
}

[[noreturn]] void imageUnreadable(const char *filename, const std::string &why)
{
    syntaxerror("Image \"%s\" not found, or contains errors: %s", filename, why.c_str());
}

// A U16 field of a command, given in the script as an integer.
U16 fieldValue(const char *what, const char *text)
{
    int v = parseInt(text);
    // Checked before the cast, which would turn 65536 into 0 and -1 into 65535.
    if (v < 0 || v > 65535)
        syntaxerror("%s %s out of range (0 to 65535)", what, text);
    return static_cast<U16>(v);
}

[[noreturn]] void includeError(const char *filename)
{
    syntaxerror("Included file %s contains errors%s", filename, libraryReason().c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Images

void s_image(const char *name, const char *kind, const char *filename, int quality)
{
    // Kept because id moves on before the shape is written, and the shape refers to the bitmap by
    // this number.
    int bitmap = id;
    unsigned width = 0, height = 0;
    bool reads = is(kind, "png");
#ifdef TESSEL_HAVE_JPEG
    reads = reads || is(kind, "jpeg");
#endif
    // Only a kind that will be decoded needs its file; for others the name goes to fakechar
    // without the file being opened.
    std::string why = reads ? unreadable(filename) : "";
    if (!why.empty())
        imageUnreadable(filename, why);
    LibraryOutput library;

    if (is(kind, "jpeg")) {
#ifdef TESSEL_HAVE_JPEG
        movieState.insertTag(TAG_DEFINEBITSJPEG2);
        swf_SetU16(tag, static_cast<U16>(bitmap));
        int w = 0, h = 0;
        bool encoded;
        {
            // The guard covers just the library calls; a failure they return is reported after it.
            ExitAs guard(imageError, filename);
            encoded = swf_SetJPEGBits(tag, filename, quality) >= 0;
            if (encoded)
                swf_GetJPEGSize(filename, &w, &h);
        }
        if (!encoded)
            imageError(filename);
        // Ends the capture, so a size error below carries no text from it.
        library.report();
        if (w <= 0 || h <= 0 || w > static_cast<int>(kMaxImageSide) || h > static_cast<int>(kMaxImageSide))
            imageError(filename);
        width = static_cast<unsigned>(w);
        height = static_cast<unsigned>(h);
#else
        (void)quality;
        warning("no jpeg support compiled in");
        fakechar(name);
        return;
#endif
    } else if (is(kind, "png")) {
        unsigned char *pixels = nullptr;
        if (!png_load(filename, &width, &height, &pixels))
            imageError(filename);
        library.report();
        // Owned frees the pixels when this branch ends, after swf_SetLosslessImage has read them.
        Owned<unsigned char, free> owned(pixels);
        if (!width || !height || width > kMaxImageSide || height > kMaxImageSide)
            imageError(filename);
        movieState.insertTag(TAG_DEFINEBITSLOSSLESS);
        swf_SetU16(tag, static_cast<U16>(bitmap));
        swf_SetLosslessImage(tag, reinterpret_cast<RGBA *>(pixels), static_cast<int>(width),
                             static_cast<int>(height));
    } else {
        warning("image type \"%s\" not supported yet!", kind);
        fakechar(name);
        return;
    }

    // 20 twips to the pixel: 100 x 50 pixels give 2000 x 1000. The largest side, 65535, gives
    // 1310700, well inside an S32.
    Rect r = {0, 0, static_cast<S32>(width * 20), static_cast<S32>(height * 20)};
    // Comes before the next insertTag, which would make tag the shape's.
    s_addimage(name, static_cast<U16>(bitmap), tag, r);
    incrementid();

    // A bitmap cannot be placed by itself, so a rectangle filled with it is registered as the
    // character, under the same name and with its own id.
    movieState.insertTag(TAG_DEFINESHAPE);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_ShapeSetBitmapRect(tag, static_cast<U16>(bitmap), static_cast<int>(width), static_cast<int>(height));
    s_addcharacter(name, static_cast<U16>(id), tag, r);
    incrementid();
}

int c_image(StringMap *args)
{
    const char *command = lu(args, "commandname");
    int quality = 0;
    if (is(command, "jpeg")) {
        // 57% is quality 57: rounded, not truncated from the float.
        float q = parsePercent(lu(args, "quality")) * 100;
        // The negated test sends NaN to 0 as well, and the top is capped before lround: 56.6 gives
        // 57, 250 gives 100.
        quality = !(q > 0) ? 0 : q >= 100 ? 100 : static_cast<int>(std::lround(q));
    }
    s_image(lu(args, "name"), command, lu(args, "filename"), quality);
    return 0;
}

// ---------------------------------------------------------------------------
// Sounds

namespace
{

// The sample rates that the header of a sound can hold.
const unsigned kSoundRates[] = {5512, 11025, 22050, 44100};

// why brings its own leading ": " or is empty, as LibraryOutput::reason gives it.
[[noreturn]] void soundError(const char *filename, const std::string &why)
{
    syntaxerror("Couldn't read WAV/MP3 file \"%s\"%s", filename, why.c_str());
}

// 16-bit mono samples at 44100 Hz, padded with silence to whole blocks;
// false when the file is no WAV file or its samples cannot be converted
// (the reader or converter has said why).
bool wavSamples(const char *filename, Owned<U8, free> *samples, uint32_t *count)
{
    WavSound wav, mono;
    if (!wav_read(&wav, filename))
        return false;
    int converted = wav_convert2mono(&wav, &mono, kSoundRate);
    free(wav.data);
    if (!converted) {
        free(mono.data);
        return false;
    }
    uint32_t n = mono.size / 2;
    // Rounds up to whole blocks: 1153 samples become (1153 + 1151) / 1152 * 1152 = 2304, while
    // 1152 and 0 stay as they are. The sum is taken in 64 bits so that it cannot wrap.
    uint64_t padded = (static_cast<uint64_t>(n) + kSoundBlock - 1) / kSoundBlock * kSoundBlock;
    // calloc's zeros are the silence at the end. At least one byte is asked for, so that null
    // means out of memory even for an empty sound.
    U8 *data = static_cast<U8 *>(calloc(padded ? padded * 2 : 1, 1));
    if (!data) {
        free(mono.data);
        syntaxerror("Out of memory for %llu samples of %s", static_cast<unsigned long long>(padded),
                    filename);
    }
    if (n)
        memcpy(data, mono.data, static_cast<size_t>(n) * 2);
    free(mono.data);
    samples->reset(data);
    *count = static_cast<uint32_t>(padded);
    return true;
}

} // namespace

void s_sound(const char *name, const char *filename)
{
    if (dict_contains(&sounds, name))
        syntaxerror("sound %s defined twice", name);

    std::string why = unreadable(filename);
    if (!why.empty())
        soundError(filename, ": " + why);

    // A WAV file starts with its RIFF header; anything else is read as MP3.
    if (fileStart(filename, 4) == "RIFF") {
        Owned<U8, free> samples;
        uint32_t count = 0;
        LibraryOutput library;
        if (!wavSamples(filename, &samples, &count))
            soundError(filename, library.reason());
        library.report();
        movieState.insertTag(TAG_DEFINESOUND);
        swf_SetU16(tag, static_cast<U16>(id));
        swf_SetSoundDefine(tag, samples.get(), static_cast<int>(count));
    } else {
        Mp3Sound mp3;
        memset(&mp3, 0, sizeof mp3);
        LibraryOutput library;
        if (!mp3_read(&mp3, filename))
            soundError(filename, library.reason());
        // mp3 itself is on the stack; this has mp3_clear release what mp3_read put in it once the
        // tag is written.
        Owned<Mp3Sound, mp3_clear> frames(&mp3);
        library.report();
        bool holds = false;
        std::string rates;
        for (size_t i = 0; i < std::size(kSoundRates); i++) {
            holds = holds || mp3.SampRate == kSoundRates[i];
            // Builds "5512, 11025, 22050 or 44100" for the message: a comma before the middle
            // rates, " or " before the last. A 48000 Hz file is turned down with it.
            rates +=
                (i ? i + 1 < std::size(kSoundRates) ? ", " : " or " : "") + std::to_string(kSoundRates[i]);
        }
        if (!holds)
            syntaxerror("MP3 file \"%s\" has a sample rate of %u Hz: the sounds of a movie play at %s Hz",
                        filename, static_cast<unsigned>(mp3.SampRate), rates.c_str());
        msg("<notice> \"%s\" seems to work as a MP3 file...", filename);
        movieState.insertTag(TAG_DEFINESOUND);
        swf_SetU16(tag, static_cast<U16>(id));
        swf_SetSoundDefineMP3(tag, mp3.data, static_cast<int>(mp3.size), mp3.SampRate, mp3.Channels,
                              static_cast<int>(mp3.NumFrames));
    }

    if (do_exports)
        exportName(static_cast<U16>(id), name);

    SoundDef *sound = static_cast<SoundDef *>(jal_calloc(sizeof(SoundDef)));
    sound->id = static_cast<U16>(id);
    sound->tag = tag;
    dict_put(&sounds, name, sound);
    incrementid();
}

int c_sound(StringMap *args)
{
    s_sound(lu(args, "name"), lu(args, "filename"));
    return 0;
}

int c_soundtrack(StringMap *)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Video and QuickTime

void s_video(const char *name, int width, int height)
{
    // width and height are cut to 16 bits here unchecked; c_video has held them to 0 to 65535 with
    // fieldValue. The stream starts with no frames, and the character gets an empty rectangle.
    movieState.insertTag(TAG_DEFINEVIDEOSTREAM);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_SetU16(tag, 0); // frames
    swf_SetU16(tag, static_cast<U16>(width));
    swf_SetU16(tag, static_cast<U16>(height));
    swf_SetU8(tag, 0); // flags
    swf_SetU8(tag, 0); // codec
    s_addcharacter(name, static_cast<U16>(id), tag, Rect{0, 0, 0, 0});
    incrementid();
}

int c_video(StringMap *args)
{
    U16 width = fieldValue("video width", lu(args, "width"));
    U16 height = fieldValue("video height", lu(args, "height"));
    s_video(lu(args, "name"), width, height);
    return 0;
}

void s_quicktime(const char *name, const char *url)
{
    movieState.insertTag(TAG_DEFINEMOVIE);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_SetString(tag, url);
    s_addcharacter(name, static_cast<U16>(id), tag, Rect{0, 0, 0, 0});
    incrementid();
}

int c_quicktime(StringMap *args)
{
    s_quicktime(lu(args, "name"), lu(args, "url"));
    return 0;
}

// ---------------------------------------------------------------------------
// Included movies

namespace
{

// Zeroed at the start, so that the destructor has an empty tag list to free when no movie was
// read.
struct MovieTags {
    Movie movie;
    MovieTags() { memset(&movie, 0, sizeof movie); }
    ~MovieTags() { swf_FreeTags(&movie); }
    MovieTags(const MovieTags &) = delete;
    MovieTags &operator=(const MovieTags &) = delete;
};

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

void s_includeswf(const char *name, const char *filename, const char *as3name, const char *command)
{
    MovieTags included;
    // What the reader and the renumbering say about the movie.
    LibraryOutput library;
    // Outlives the block, because the byte count is compared with the header's file size once the
    // file is closed.
    int read;
    {
        std::string why = unreadable(filename);
        if (!why.empty())
            syntaxerror("Couldn't open file \"%s\": %s", filename, why.c_str());
        if (lzmaMovie(filename))
            syntaxerror("%s: LZMA-compressed movies are not supported", filename);
        Descriptor f{open(filename, O_RDONLY | O_CLOEXEC)};
        if (f.fd < 0)
            syntaxerror("Couldn't open file \"%s\": %s", filename, strerror(errno));
        {
            ExitAs guard(includeError, filename);
            read = swf_ReadSWF(f.fd, &included.movie);
        }
        if (read < 0)
            syntaxerror("Only SWF files supported in .%s for now. File \"%s\" wasn't SWF.", command,
                        filename);
    }
    // The count of a compressed movie leaves out its 8 header bytes.
    bool whole = static_cast<U32>(read) + (fileStart(filename, 1) == "C" ? 8 : 0) >= included.movie.fileSize;

    // Remembered because each insertTag below moves tag on, and the fold needs the sprite's own
    // tag.
    Tag *sprite = movieState.insertTag(TAG_DEFINESPRITE);
    U16 spriteid = static_cast<U16>(id);
    swf_SetU16(tag, spriteid);
    swf_SetU16(tag, included.movie.frameCount);

    // Should the ids run out, the map is full and incrementid reports it.
    swf_Relocate(&included.movie, idmap);

    // Counts open timelines, the included movie being the first. An unfolded sprite inside goes
    // from 1 to 2 and its End back to 1; the movie's own End gives 0 and stops the loop without
    // being copied. A folded sprite keeps its End in its own data and is not counted.
    int level = 1;
    Tag *t = included.movie.firstTag;
    for (; t; t = t->next) {
        // A background colour belongs to a whole movie and has no place in a sprite.
        if (t->id == TAG_SETBACKGROUNDCOLOR || t->id == TAG_FREEALL || t->id == TAG_KESTRO)
            continue;
        if (t->id == TAG_DEFINESPRITE && !swf_IsFolded(t))
            level++;
        if (t->id == TAG_END && --level == 0)
            break;
        movieState.insertTag(t->id);
        if (t->len)
            swf_SetBlock(tag, t->data, static_cast<int>(t->len));
        if (t->id == TAG_DEFINEFONT2 || t->id == TAG_DEFINEFONT3)
            s_includedfont(tag, name);
    }
    // As for players, the end of the data ends the movie's tags where its
    // End is missing; a file shorter than its header says was cut off.
    if (!t && !whole)
        syntaxerror("Included file %s contains errors%s", filename, library.reason().c_str());
    library.report();

    // Folded at once, so that the frames of the including timeline are never
    // counted among the sprite's own.
    movieState.insertTag(TAG_END);
    swf_FoldSprite(sprite);
    // The tags up to the End now belong to the sprite, so the current tag goes back to it and
    // later tags follow it.
    tag = sprite;

    s_addcharacter(name, spriteid, sprite, included.movie.movieSize);
    // One pair in the SymbolClass tag links the sprite's id to the class; a null or empty name
    // writes none.
    if (as3name && *as3name) {
        movieState.insertTag(TAG_SYMBOLCLASS);
        swf_SetU16(tag, 1);
        swf_SetU16(tag, spriteid);
        swf_SetString(tag, as3name);
    }
    incrementid();
}

int c_swf(StringMap *args)
{
    const char *as3name = "";
    const char *command = lu(args, "commandname");
    if (is(command, "shape"))
        warning("Please use .swf instead of .shape");
    else
        as3name = lu(args, "as3name");
    s_includeswf(lu(args, "name"), lu(args, "filename"), as3name, command);
    return 0;
}
