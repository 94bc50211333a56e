// Sound tag bodies: SOUNDINFO records, DefineSound for MP3 and raw samples,
// and the streaming writers that this library does not have.
#include "swftest.h"

#include "swf/sounds.h"

using namespace swftest;

namespace
{

Bytes info_bytes(SoundInfo info)
{
    // No sound id is written before the record, so the expected bytes begin directly with the
    // flags.
    return written_in(TAG_STARTSOUND, [&info](Tag *t) { swf_SetSoundInfo(t, &info); });
}

TEST(SoundInfo, EachPartOnlyWhenItsFlagIsSet)
{
    SoundInfo none{};
    EXPECT_EQ(info_bytes(none), Bytes{0x00});

    SoundInfo loops{};
    loops.loops = 3;
    // Flag 0x04 announces the loop count, which follows as 16 bits with the low byte first.
    EXPECT_EQ(info_bytes(loops), (Bytes{0x04, 0x03, 0x00}));

    SoundInfo flags{};
    flags.stop = 5; // any nonzero value is the flag
    flags.nomultiple = 1;
    // 0x20 for stop and 0x10 for nomultiple. Neither has data of its own, so the record stays one
    // byte long.
    EXPECT_EQ(info_bytes(flags), Bytes{0x30});

    U32 pos[2] = {0x100, 0x20000};
    U32 left[2] = {0x8000, 0};
    U32 right[2] = {0x7fff, 0x10001}; // levels are 16 bits on the wire
    SoundInfo all{};
    all.inpoint = 0x01020304;
    all.outpoint = 0x0a0b0c0d;
    all.loops = 0x0201;
    all.envelopes = 2;
    all.pos = pos;
    all.left = left;
    all.right = right;
    // 0x0f is in point 1, out point 2, loops 4 and envelope 8, and the parts follow in that order.
    // After the envelope count 2, each point takes a 32-bit position and two 16-bit levels, so the
    // right level 0x10001 is cut to 01 00.
    EXPECT_EQ(info_bytes(all),
              (Bytes{0x0f, 0x04, 0x03, 0x02, 0x01, 0x0d, 0x0c, 0x0b, 0x0a, 0x01, 0x02, 0x02, 0x00, 0x01,
                     0x00, 0x00, 0x00, 0x80, 0xff, 0x7f, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST(DefineSound, Mp3HeaderByRateAndChannels)
{
    const Bytes frames = {0xff, 0xfb, 0x90, 0x64, 0x00};
    // The format byte is 0x20 for MP3, the rate class 0 to 3 times 4, 2 for 16 bits and 1 for
    // stereo: 44100 in stereo gives 0x20 + 0x0c + 0x02 + 0x01 = 0x2f. The pairs 19000/18999 and
    // 8000/7999 sit on both sides of a class boundary.
    struct {
        unsigned rate;
        int channels;
        int frames;
        U8 format;
        U32 samples;
    } cases[] = {
        // MPEG 1 rates: 1152 samples a frame.
        {44100, 2, 10, 0x2f, 11520},
        {48000, 1, 3, 0x2e, 3456},
        {32000, 2, 1, 0x2b, 1152},
        // MPEG 2 and 2.5 rates: 576.
        {22050, 1, 10, 0x2a, 5760},
        {24000, 2, 2, 0x2b, 1152},
        {19000, 1, 1, 0x2a, 576},
        {18999, 1, 1, 0x26, 576},
        {11025, 2, 4, 0x27, 2304},
        {8000, 1, 1, 0x26, 576},
        {7999, 1, 1, 0x22, 576},
    };
    for (auto &c : cases) {
        Tag *t = make_tag(TAG_DEFINESOUND, {0x01, 0x00});
        swf_SetSoundDefineMP3(t, frames.data(), static_cast<int>(frames.size()), c.rate, c.channels,
                              c.frames);
        // After the id and format comes the sample count, low byte first: 10 frames of 1152 are
        // 11520, or 00 2d 00 00. The two zero bytes before the frames are the number of samples to
        // skip.
        Bytes expected = {0x01,
                          0x00,
                          c.format,
                          static_cast<U8>(c.samples),
                          static_cast<U8>(c.samples >> 8),
                          static_cast<U8>(c.samples >> 16),
                          static_cast<U8>(c.samples >> 24),
                          0x00,
                          0x00};
        expected.insert(expected.end(), frames.begin(), frames.end());
        EXPECT_EQ(tag_bytes(t), expected) << c.rate;
        free_tag(t);
    }
}

TEST(DefineSound, RawSamples)
{
    Bytes samples(200);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<U8>(i);
    Tag *t = make_tag(TAG_DEFINESOUND, {0x02, 0x00});
    // The length is given in samples, not bytes: 100 samples of 16 bits are the 200 bytes above.
    // The format byte 0x0e means uncompressed, 44100 Hz, 16 bits, mono.
    swf_SetSoundDefineRaw(t, samples.data(), 100);
    Bytes expected = {0x02, 0x00, 0x0e, 100, 0, 0, 0};
    expected.insert(expected.end(), samples.begin(), samples.end());
    EXPECT_EQ(tag_bytes(t), expected);

    Tag *same = make_tag(TAG_DEFINESOUND, {0x02, 0x00});
    swf_SetSoundDefine(same, samples.data(), 100);
    EXPECT_EQ(tag_bytes(same), expected);
    free_tag(same);
    free_tag(t);
}

TEST(SoundStreamDeathTest, WritersEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Tag *t = make_tag(TAG_SOUNDSTREAMHEAD);
    const char *msg = "Error: no mp3 soundstream support compiled in.\n";
    // Each call runs in a child process, so the exit doesn't end the test and t can be used again
    // afterwards. The message is matched as a pattern against the child's error output.
    EXPECT_EXIT(swf_SetSoundStreamHead(t, 1152), testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(swf_SetSoundStreamBlock(t, nullptr, 0, 1), testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(swf_SetSoundStreamEnd(t), testing::ExitedWithCode(1), msg);
    free_tag(t);
}

} // namespace
