// Broken media files named by a script: each command that reads one stops
// the script with its own error naming the file, with what the reader said
// about it; none ends the program with only a reader's message. The files lie in
// fuzz/corpus/tessel/files, where the whole-program fuzz target finds them.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/testutil.h"

namespace
{

struct Case {
    const char *command; // the command line that reads the file
    int status;
    const char *message; // the last line of standard error, after the position
};

TEST(BrokenFiles, CommandsReportThem)
{
    const std::string dir = "fuzz/corpus/tessel/files/";
    const Case cases[] = {
        // A compressed font file whose stream breaks off or is not zlib data.
        {".font f F/broken-cws.swf", 1,
         "error- Font file F/broken-cws.swf contains errors: bitio:inflate_inflate: zlib error (-3): last "
         "zlib "
         "error: invalid stored block lengths"},
        {".font f F/truncated-cws.swf", 1,
         "error- Font file F/truncated-cws.swf contains errors: bitio:inflate_inflate: zlib error (-5): last "
         "zlib error: unknown"},
        {".font f F/truncated.ttf", 1,
         "error- Font file F/truncated.ttf contains errors: Couldn't load file F/truncated.ttf- not a TTF "
         "file?"},
        {".swf s F/broken-cws.swf", 1,
         "error- Included file F/broken-cws.swf contains errors: bitio:inflate_inflate: zlib error (-3): "
         "last "
         "zlib error: invalid stored block lengths"},
        {".swf s F/truncated-cws.swf", 1,
         "error- Included file F/truncated-cws.swf contains errors: bitio:inflate_inflate: zlib error (-5): "
         "last "
         "zlib error: unknown"},
        {".swf s F/truncated.swf", 1,
         "error- Included file F/truncated.swf contains errors: jalswf: Warning: Short read (tagid 26). File "
         "truncated?"},
        {".jpeg j F/truncated.png", 1,
         "error- Image \"F/truncated.png\" not found, or contains errors: Not a JPEG file: starts with 0x89 "
         "0x50"},
        {".png p F/badidat.png", 1,
         "error- Image \"F/badidat.png\" not found, or contains errors: Couldn't uncompress F/badidat.png!"},
    };
    for (const Case &c : cases) {
        std::string command = c.command;
        for (size_t at; (at = command.find("F/")) != std::string::npos;)
            command.replace(at, 2, dir);
        std::string message = c.message;
        for (size_t at; (at = message.find("F/")) != std::string::npos;)
            message.replace(at, 2, dir);
        SCOPED_TRACE(command);
        testutil::TempDir tmp;
        testutil::RunResult r =
            testutil::run_tessel({"-o", tmp.file("out.swf"), "-"},
                                 ".flash bbox=100x100\n" + command + "\n.end\n", testutil::source_dir());
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last,
                  "\"-\", line 2 column " + std::to_string(command.rfind(' ') + 2) + ": " + message + "\n")
            << r.err;
    }
}

} // namespace
