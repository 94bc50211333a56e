#include "base/wav.h"
#include "tests/support/testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/base/fixtures/wav/" + name;
}

// The samples of a file as sox decodes them, with extra sox options (an
// output encoding, effects).
std::string sox_raw(const std::string &path, const std::vector<std::string> &tail = {})
{
    std::vector<std::string> argv{"/usr/bin/sox", "-D", path, "-t", "raw"};
    for (auto it = tail.begin(); it != tail.end() && *it != "--"; ++it)
        argv.push_back(*it);
    argv.push_back("-");
    bool effects = false;
    for (const auto &t : tail) {
        if (effects)
            argv.push_back(t);
        effects = effects || t == "--";
    }
    auto r = testutil::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct Sound {
    WavSound wav{};
    ~Sound() { free(wav.data); }
};

int16_t sample(const WavSound &w, size_t i)
{
    return static_cast<int16_t>(w.data[2 * i] | w.data[2 * i + 1] << 8);
}

} // namespace

// 8-bit mono at 22050 Hz to 44100 Hz: every sample twice, the 8-bit value
// moved into the high byte around 0; the last frame's third copy lands in the
// spare bytes behind the data.
TEST(WavConvert, Upsampling8Bit)
{
    Sound src, dst;
    ASSERT_EQ(wav_read(&src.wav, fixture("mono8_22050.wav").c_str()), 1);
    ASSERT_EQ(wav_convert2mono(&src.wav, &dst.wav, 44100), 1);
    EXPECT_EQ(dst.wav.channels, 1);
    EXPECT_EQ(dst.wav.sampsPerSec, 44100u);
    EXPECT_EQ(dst.wav.bytesPerSec, 88200u);
    EXPECT_EQ(dst.wav.align, 2);
    EXPECT_EQ(dst.wav.bps, 16);
    std::string raw = sox_raw(fixture("mono8_22050.wav"));
    ASSERT_EQ(raw.size(), 441u);
    ASSERT_EQ(dst.wav.size, 4u * 441);
    for (size_t i = 0; i <= 2 * 441; i++) {
        int expect = (static_cast<unsigned char>(raw[std::min<size_t>(i / 2, 440)]) - 128) * 256;
        ASSERT_EQ(sample(dst.wav, i), expect) << i;
    }
}

// Keeping the rate keeps the left channel exactly; whole-number ratios
// repeat, quarter ratios keep the last of every four frames.
TEST(WavConvert, AgainstSoxChannelsAndBits)
{
    struct Case {
        const char *file;
        int rate;
        int repeat; // output samples per input frame, or
        int keep;   // input frames per output sample
        std::vector<std::string> sox;
        int shift; // bytes of each sox sample to drop from the bottom
    } cases[] = {
        {"stereo16_44100.wav", 44100, 1, 1, {"--", "remix", "1"}, 0},
        {"stereo16_44100.wav", 11025, 1, 4, {"--", "remix", "1"}, 0},
        {"stereo16_8000.wav", 16000, 2, 1, {"--", "remix", "1"}, 0},
        {"mono32_11025.wav", 44100, 4, 1, {}, 2},
        {"list16_7350.wav", 7350, 1, 1, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.rate));
        Sound src, dst;
        ASSERT_EQ(wav_read(&src.wav, fixture(c.file).c_str()), 1);
        ASSERT_EQ(wav_convert2mono(&src.wav, &dst.wav, c.rate), 1);
        std::string left = sox_raw(fixture(c.file), c.sox);
        size_t width = 2 + c.shift, frames = left.size() / width;
        ASSERT_EQ(frames, src.wav.size / src.wav.align);
        ASSERT_EQ(dst.wav.size, 2 * (frames * c.repeat / c.keep));
        for (size_t i = 0; i < dst.wav.size / 2; i++) {
            size_t k = i / c.repeat * c.keep + (c.keep - 1);
            int16_t expect =
                static_cast<int16_t>(static_cast<unsigned char>(left[k * width + c.shift]) |
                                     static_cast<unsigned char>(left[k * width + c.shift + 1]) << 8);
            ASSERT_EQ(sample(dst.wav, i), expect) << i;
        }
    }
}

TEST(WavConvert, RefusedSources)
{
    uint8_t bytes[64] = {0};
    struct Case {
        const char *what;
        WavSound src;
        const char *err;
    } cases[] = {
        {"24 bits", {1, 1, 8000, 24000, 3, 24, bytes, 60}, "Unsupported bitspersample value: 24\n"},
        {"0 bits", {1, 1, 8000, 0, 0, 0, bytes, 60}, "Unsupported bitspersample value: 0\n"},
        {"no fmt chunk",
         {0, 0, 0, 0, 0, 16, bytes, 60},
         "Can't convert sound: 0 channels, block align 0, 0 samples/sec to 44100\n"},
        {"rate 0",
         {1, 1, 0, 0, 2, 16, bytes, 60},
         "Can't convert sound: 1 channels, block align 2, 0 samples/sec to 44100\n"},
        {"align 0",
         {1, 1, 8000, 0, 0, 16, bytes, 60},
         "Can't convert sound: 1 channels, block align 0, 8000 samples/sec to 44100\n"},
        {"more output than a sound can hold",
         {1, 1, 1, 2, 2, 16, bytes, 64000000},
         "Can't convert sound: 1411200000000 samples are too many\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WavSound dst;
        testing::internal::CaptureStderr();
        EXPECT_EQ(wav_convert2mono(&c.src, &dst, 44100), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(dst.data, nullptr);
    }
}

// A block align that disagrees with channels and bits claims more frames
// than the data holds: the frames stop where the samples end.
TEST(WavConvert, AlignSmallerThanFrames)
{
    uint8_t bytes[9] = {1, 0, 2, 0, 3, 0, 4, 0, 5};
    WavSound src{1, 2, 1000, 2000, 1, 16, bytes, 9};
    Sound dst;
    ASSERT_EQ(wav_convert2mono(&src, &dst.wav, 1000), 1);
    ASSERT_EQ(dst.wav.size, 18u);
    EXPECT_EQ(sample(dst.wav, 0), 1);
    EXPECT_EQ(sample(dst.wav, 1), 3);
    EXPECT_EQ(sample(dst.wav, 2), 0);
    EXPECT_EQ(sample(dst.wav, 8), 0);
}
