#ifndef TESTS_TESSEL_MEDIA_SCRIPT_H
#define TESTS_TESSEL_MEDIA_SCRIPT_H

// Scripts of the media, action and button commands run through the built
// program; the movies are read back with swf_tags.py (raw bodies) and
// checked with yaswfp (tests/tools/swfcheck.py).
#include <gtest/gtest.h>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace media
{

struct Result {
    int status = -1;
    std::string out, err;
    std::string movie; // path of the written movie ("" when none was written)
};

inline std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/tessel/fixtures/media/" + name;
}

inline std::string playerFixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/player/fixtures/" + name;
}

// A file name as a script string.
inline std::string quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

// Runs the script (t.tes in dir) into dir/out.swf.
inline Result compile(const testutil::TempDir &dir, const std::string &script)
{
    testutil::write_file(dir.file("t.tes"), script);
    testutil::RunResult r = testutil::run_tessel({"-o", "out.swf", "t.tes"}, "", dir.path());
    Result res;
    res.status = r.status;
    res.out = r.out;
    res.err = r.err;
    if (testutil::file_exists(dir.file("out.swf")))
        res.movie = dir.file("out.swf");
    return res;
}

// A script that must stop with the message (the text after "error- ")
// and write no movie.
inline void expectError(const testutil::TempDir &dir, const std::string &script, const std::string &message)
{
    Result r = compile(dir, script);
    EXPECT_EQ(r.status, 1);
    size_t at = r.err.find("error- ");
    std::string got = at == std::string::npos ? "" : r.err.substr(at + 7, r.err.find('\n', at) - at - 7);
    EXPECT_EQ(got, message) << r.err;
    EXPECT_EQ(r.movie, "");
}

// A script body and the message (the text after "error- ") it stops with.
struct ErrorCase {
    std::string script;
    std::string message;
};

// Each case's script, between head and a closing ".end", stops with its
// message and writes no movie.
inline void expectErrors(const std::string &head, std::span<const ErrorCase> cases)
{
    testutil::TempDir dir;
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.script);
        expectError(dir, head + c.script + ".end\n", c.message);
    }
}

// The tags as "<indent><code> <hex body>" lines, a sprite's tags indented.
inline std::vector<std::string> tags(const std::string &movie)
{
    return testutil::lines(testutil::tool_output("/tests/tessel/swf_tags.py", {movie}));
}

// The lines of tags with the code (at any depth, without their indent).
inline std::vector<std::string> bodies(const std::vector<std::string> &listing, int code)
{
    std::vector<std::string> out;
    std::string prefix = std::to_string(code) + " ";
    for (const std::string &line : listing) {
        std::string bare = line.substr(line.find_first_not_of(' '));
        if (bare.compare(0, prefix.size(), prefix) == 0)
            out.push_back(bare.substr(prefix.size()));
    }
    return out;
}

// Exit status of yaswfp's check of the movie; the tags it may not read are
// those of its known limits (a JPEG2 body of two streams, shape records).
inline testutil::RunResult swfcheck(const std::string &movie)
{
    return testutil::run_tool("/tests/tools/swfcheck.py",
                              {"--allow-unparsed", "DefineBitsJPEG2", "--allow-unparsed", "DefineShape",
                               "--allow-unparsed", "DefineShape3", movie});
}

// The message of the script error, the text after "error- ".
inline std::string message(const std::string &err)
{
    size_t at = err.find("error- ");
    if (at == std::string::npos)
        return "";
    size_t end = err.find('\n', at);
    return err.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// The warnings given, one per line, without their position.
inline std::string warnings(const std::string &err)
{
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("warning- ");
        if (at != std::string::npos)
            out += line.substr(at + 9) + "\n";
    }
    return out;
}

inline std::string le16(unsigned v)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%02x%02x", v & 0xff, (v >> 8) & 0xff);
    return buf;
}

inline std::string le32(unsigned v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}

inline std::string hex(const std::string &bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

} // namespace media

#endif
