#ifndef TESTS_TESSEL_SHAPECMD_H
#define TESTS_TESSEL_SHAPECMD_H

// Scripts of shape and filter commands run through the program; the movies
// it writes are read back with Debian's yaswfp: shapes through
// tests/swf/yaswfp_shapes.py (styles and segments with absolute
// coordinates), placements and their filters through
// tests/tessel/timeline_tags.py.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace shapecmd
{

struct Compiled {
    int status = -1;
    std::string err;    // the program's standard error
    std::string shapes; // yaswfp_shapes.py listing, when the movie was written
    std::string tags;   // timeline_tags.py listing, when the movie was written
};

// The movie head that the cases share: no exports, so that only the tags of
// the commands themselves appear.
inline const char *head()
{
    return ".flash bbox=200x200 version=8 export=0 background=white\n";
}

// Runs head() + body + ".end" through the program in a fresh folder.
inline Compiled compile(const std::string &body, const std::string &movieHead = head())
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("s.tes"), movieHead + body + "\n.end\n");
    testutil::RunResult r = testutil::run_tessel({"-o", "out.swf", "s.tes"}, "", dir.path());
    Compiled c;
    c.status = r.status;
    c.err = r.err;
    if (r.status == 0) {
        c.shapes = testutil::tool_output("/tests/swf/yaswfp_shapes.py", {dir.file("out.swf")});
        c.tags = testutil::tool_output("/tests/tessel/timeline_tags.py", {dir.file("out.swf")});
    }
    return c;
}

// The listing of one shape, from its "shape <id>" line to its "box" line.
inline std::string shape(const std::string &listing, int id)
{
    std::string start = "shape " + std::to_string(id) + " ";
    size_t at = listing.compare(0, start.size(), start) == 0 ? 0 : listing.find("\n" + start);
    if (at == std::string::npos)
        return "";
    if (at)
        at++;
    size_t end = listing.find("\nbox ", at);
    end = end == std::string::npos ? listing.size() : listing.find('\n', end + 1);
    return listing.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The lines of a listing that start with the prefix.
inline std::vector<std::string> lines(const std::string &listing, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &line : testutil::lines(listing))
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// The script's message: the text after "error- " (or "warning- ") up to the
// end of its line.
inline std::string message(const std::string &err, const char *kind = "error- ")
{
    size_t at = err.find(kind);
    if (at == std::string::npos)
        return err;
    at += std::string(kind).size();
    return err.substr(at, err.find('\n', at) - at);
}

} // namespace shapecmd

#endif
