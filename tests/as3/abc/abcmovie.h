#ifndef TESTS_AS3_ABC_ABCMOVIE_H
#define TESTS_AS3_ABC_ABCMOVIE_H

// Movies around an ABC file for the tests: a version-10 movie of one frame
// with FileAttributes (ActionScript 3), the file in a DoABC tag, a
// SymbolClass tag that makes the main class the class of the main timeline,
// ShowFrame and End. Used by the ABC model tests and the player cases.

#include <string>

#include "as3/abc/abc.h"
#include "as3/abc/abcwrite.h"
#include "swf/movie.h"
#include "swf/tags.h"

namespace abcmovie
{

// The main class by its dotted name ("Main", "a.b.Main"); 1 when the movie
// was written.
inline int write_movie(AbcFile *file, const char *main_class, const std::string &path)
{
    Movie m{};
    m.fileVersion = 10;
    m.movieSize = {0, 0, 100 * 20, 100 * 20};
    m.frameRate = 12 << 8;
    m.frameCount = 1;
    Tag *t = m.firstTag = swf_InsertTag(nullptr, TAG_FILEATTRIBUTES);
    swf_SetU32(t, 0x08); // ActionScript 3
    t = swf_InsertTag(t, TAG_DOABC);
    swf_WriteABC(t, file);
    t = swf_InsertTag(t, TAG_SYMBOLCLASS);
    swf_SetU16(t, 1);
    swf_SetU16(t, 0); // the main timeline
    swf_SetString(t, main_class);
    t = swf_InsertTag(t, TAG_SHOWFRAME);
    swf_InsertTag(t, TAG_END);
    int ok = swf_SaveSWF(&m, path.c_str());
    swf_FreeTags(&m);
    return ok;
}

} // namespace abcmovie

#endif
