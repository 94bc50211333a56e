// Movies read through a member of a ZIP archive give what the same file
// gives through a file reader.
#include "swftest.h"

#include "base/zzipreader.h"

#ifdef TESSEL_HAVE_ZZIP

#include <fcntl.h>
#include <unistd.h>

#include "tests/base/ziptest.h"

using namespace swftest;

namespace
{

// Compares movies read from ZIP members with the same movies read from plain files. The test packs
// each fixture stored and deflated, then reads it through a file descriptor and through a reader
// on the archive member. Both results go into a Read, whose destructor frees the tags, and
// expect_same_movie() compares header fields and tags.
struct Read {
    int result;
    Movie movie{};
    ~Read() { swf_FreeTags(&movie); }
};

void expect_same_movie(const Read &got, const Read &want, const std::string &what)
{
    EXPECT_EQ(got.result, want.result) << what;
    EXPECT_EQ(got.movie.fileVersion, want.movie.fileVersion) << what;
    EXPECT_EQ(got.movie.fileSize, want.movie.fileSize) << what;
    EXPECT_EQ(got.movie.movieSize, want.movie.movieSize) << what;
    EXPECT_EQ(got.movie.frameRate, want.movie.frameRate) << what;
    EXPECT_EQ(got.movie.frameCount, want.movie.frameCount) << what;
    EXPECT_EQ(got.movie.fileAttributes, want.movie.fileAttributes) << what;
    EXPECT_EQ(ids(got.movie.firstTag), ids(want.movie.firstTag)) << what;
    const Tag *a = got.movie.firstTag, *b = want.movie.firstTag;
    // Stops at the shorter list; the id comparison above already reports a difference in length.
    for (; a && b; a = a->next, b = b->next)
        EXPECT_EQ(tag_bytes(a), tag_bytes(b)) << what << ": tag " << a->id;
}

} // namespace

TEST(ZipMovies, ReadThroughAMemberAsThroughAFile)
{
    const std::string fixtures = testutil::source_dir() + "/tests/swf/fixtures/";
    const char *movies[] = {"plain6.swf", "sprite6.swf", "haxe10-plain.swf", "haxe10.swf", "packed9.swf"};
    testutil::TempDir dir;
    std::vector<ziptest::Entry> entries;
    for (const char *name : movies) {
        for (const char *method : {"stored", "deflated"})
            entries.push_back(
                {method, std::string(method) + "/" + name, testutil::read_file(fixtures + name)});
    }
    std::string archive = ziptest::make_zip(dir, "movies.zip", entries);

    for (const ziptest::Entry &e : entries) {
        // Drops the method prefix that keeps the two entries of a movie apart: "stored/plain6.swf"
        // gives "plain6.swf".
        std::string name = e.name.substr(e.name.find('/') + 1);
        Read want;
        int fd = open((fixtures + name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << name;
        want.result = swf_ReadSWF(fd, &want.movie);
        close(fd);
        // Without this, two reads failing alike would pass as equal.
        ASSERT_GT(want.result, 0) << name;

        ziptest::Member m(archive, e.name);
        Reader r;
        reader_init_zzipreader(&r, m.file());
        Read got;
        got.result = swf_ReadSWF2(&r, &got.movie);
        // The reader is released before the comparison, so the tags are used after it is gone.
        r.dealloc(&r);
        expect_same_movie(got, want, e.name);
    }
}

#else

// Reports a skip, so that a build without the library does not look like a pass.
TEST(ZipMovies, NotBuilt)
{
    GTEST_SKIP() << "built without zziplib: there is no ZIP-member reader";
}

#endif
