// Messages of the ActionScript 3 compiler, the include-file stack and the
// path helpers.
#include "tests/as3/scan.h"
#include "tests/support/testutil.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using as3scan::run;

namespace
{

// The current position as the driver leaves it for a file it entered.
class Diagnostics : public testing::Test
{
  protected:
    void SetUp() override
    {
        enter_file("t.as", "/src/t.as", nullptr);
        current_line = 3;
        current_column = 7;
    }
    void TearDown() override
    {
        as3_verbosity = 1;
        while (include_stack_ptr > 0)
            leave_file();
    }
};

TEST_F(Diagnostics, ErrorPrintsTwoLinesAndEndsWithStatusOne)
{
    auto o = run([] { as3_error("bad %s", "thing"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "t.as:3:7: error: bad thing\n/src/t.as\n");
}

TEST_F(Diagnostics, ErrorBelowVerbosityZeroPrintsNothingButStillEnds)
{
    as3_verbosity = -1;
    auto o = run([] { as3_error("quiet"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
}

TEST_F(Diagnostics, GrammarAndInternalErrors)
{
    EXPECT_EQ(run([] { a3_error("syntax error, unexpected ';'"); }).err,
              "t.as:3:7: error: syntax error, unexpected ';'\n/src/t.as\n");
    EXPECT_EQ(run([] { internal_error("as3/parser_help", 912, "insert_unresolved"); }).err,
              "t.as:3:7: error: internal error in insert_unresolved, as3/parser_help:912\n/src/t.as\n");
}

TEST_F(Diagnostics, MessageTextIsCutTo1023Bytes)
{
    std::string text(3000, 'x');
    auto o = run([&] { as3_error("%s", text.c_str()); });
    EXPECT_EQ(o.err, "t.as:3:7: error: " + std::string(1023, 'x') + "\n/src/t.as\n");
}

TEST_F(Diagnostics, WarningsGoToStandardErrorByVerbosity)
{
    // Warnings from verbosity 1, soft warnings from 2; none on standard
    // output, where a movie may be written.
    struct Case {
        int verbosity;
        std::string err;
    };
    for (const Case &c : {Case{0, ""}, Case{1, "t.as:3:7: warning: w 1\n"},
                          Case{2, "t.as:3:7: warning: w 1\nt.as:3:7: warning: soft 2\n"}}) {
        as3_verbosity = c.verbosity;
        testing::internal::CaptureStdout();
        auto o = run([] {
            as3_warning("w %d", 1);
            as3_softwarning("soft %d", 2);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(o.exited);
        EXPECT_EQ(o.err, c.err) << "verbosity " << c.verbosity;
    }
}

TEST_F(Diagnostics, SixteenLevelsAndNoMore)
{
    // The driver's file is the first level.
    for (int i = 2; i <= max_include_depth; i++)
        enter_file(("f" + std::to_string(i)).c_str(), "/f", nullptr);
    EXPECT_EQ(include_stack_ptr, 16);
    auto o = run([] { enter_file("f17", "/f", nullptr); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, "f16:1:0: error: Includes nested too deeply\n/f\n");
    EXPECT_EQ(include_stack_ptr, 16);
}

// The current file and position, as one text.
std::string current()
{
    return std::string(current_filename) + "|" + current_filename_short + "|" + current_filename_long + ":" +
           std::to_string(current_line) + ":" + std::to_string(current_column);
}

TEST_F(Diagnostics, LeavingRestoresTheIncludingFile)
{
    auto *buffer = reinterpret_cast<yy_buffer_state *>(&current_line); // any distinct pointer
    enter_file("inc.as", "/src/inc.as", buffer);
    EXPECT_EQ(current(), "inc.as|inc.as|/src/inc.as:1:0");
    current_line = 9;
    EXPECT_EQ(leave_file(), buffer);
    EXPECT_EQ(current(), "t.as|t.as|/src/t.as:3:7");

    // Leaving the first file keeps its name and position for later messages.
    current_line = 40;
    EXPECT_EQ(leave_file(), nullptr);
    EXPECT_EQ(include_stack_ptr, 0);
    EXPECT_EQ(current(), "t.as|t.as|/src/t.as:40:7");
    EXPECT_EQ(leave_file(), nullptr);
    EXPECT_EQ(include_stack_ptr, 0);
}

TEST_F(Diagnostics, FoldersAddedInsideAnIncludedFileAreDroppedOnLeaving)
{
    add_include_dir("/outer");
    IncludeDir *outer = current_include_dirs;
    enter_file("inc.as", "/inc.as", nullptr);
    EXPECT_EQ(current_include_dirs, outer);
    add_include_dir("/inner");
    EXPECT_STREQ(current_include_dirs->path, "/inner");
    EXPECT_EQ(current_include_dirs->next, outer);
    leave_file();
    EXPECT_EQ(current_include_dirs, outer);
    del_include_dirs(current_include_dirs, nullptr);
    current_include_dirs = nullptr;
}

TEST_F(Diagnostics, OpeningAFileThatCannotBeRead)
{
    auto o = run([] { enter_file2("gone.as", "/nonexistent/gone.as", nullptr); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(as3scan::message(o), "Couldn't find file /nonexistent/gone.as: No such file or directory");
}

class FindFile : public Diagnostics
{
  protected:
    void SetUp() override
    {
        Diagnostics::SetUp();
        testutil::write_file(a.file("x.as"), "a");
        testutil::write_file(a.file("y.as"), "a");
        testutil::write_file(b.file("y.as"), "b");
    }
    void TearDown() override
    {
        del_include_dirs(current_include_dirs, nullptr);
        current_include_dirs = nullptr;
        Diagnostics::TearDown();
    }
    std::string find(const char *name)
    {
        char *path = find_file(name, false);
        std::string s = path ? path : "(none)";
        std::free(path);
        return s;
    }
    testutil::TempDir a, b;
};

TEST_F(FindFile, AbsoluteNamesAndIncludeFoldersNewestFirst)
{
    EXPECT_EQ(find(a.file("x.as").c_str()), a.file("x.as"));
    EXPECT_EQ(find("x.as"), "(none)"); // no folders yet
    add_include_dir(a.path().c_str());
    add_include_dir((b.path() + "//").c_str());
    EXPECT_EQ(find("y.as"), b.file("y.as"));
    EXPECT_EQ(find("/x.as"), "(none)"); // absolute: not searched in the folders
    EXPECT_EQ(find("x.as"), a.file("x.as"));
    EXPECT_EQ(find("z.as"), "(none)");
    // A folder opens for reading, but it is no source file.
    EXPECT_EQ(find(a.path().c_str()), "(none)");
    EXPECT_EQ(find(""), "(none)");
    auto o = run([] { find_file("z.as", true); });
    EXPECT_EQ(o.err, "t.as:3:7: error: Couldn't find file z.as\n/src/t.as\n");
}

TEST_F(FindFile, EmptyFolderListWarnsBeforeTheError)
{
    auto o = run([] { find_file("x.as", true); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, "t.as:3:7: warning: Include directory stack is empty, while looking for file x.as\n"
                     "t.as:3:7: error: Couldn't find file x.as\n/src/t.as\n");
}

struct PathCase {
    const char *in;
    const char *out;
};

std::string owned(char *s)
{
    std::string r = s ? s : "(null)";
    std::free(s);
    return r;
}

TEST(Paths, IsAbsolute)
{
    for (const char *p : {"/a", "\\a", "c:/a", "C:\\a"})
        EXPECT_TRUE(is_absolute(p)) << p;
    for (const char *p : {"", "a/b", "c:a", "./a"})
        EXPECT_FALSE(is_absolute(p)) << p;
    EXPECT_FALSE(is_absolute(nullptr));
}

TEST(Paths, ConcatPaths)
{
    for (auto [dir, out] :
         {PathCase{"dir///", "dir/x.as"}, PathCase{"/", "/x.as"}, PathCase{"a/b", "a/b/x.as"}})
        EXPECT_EQ(owned(concat_paths(dir, "//x.as")), out) << dir;
}

TEST(Paths, NormalizeAbsolutePaths)
{
    for (auto [in, out] : {PathCase{"/a/./b/../c/", "/a/c"}, PathCase{"/a//b", "/a/b"},
                           PathCase{"/a/..", "/"}, PathCase{"/", "/"},
                           // above the root: the path as given
                           PathCase{"/../x", "/../x"}, PathCase{"/a/../../x", "/a/../../x"}})
        EXPECT_EQ(owned(normalize_path(in)), out) << in;
}

TEST(Paths, NormalizeRelativePathsFromTheCurrentFolder)
{
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string here = cwd;
    EXPECT_EQ(owned(normalize_path("a/./b.as")), (here == "/" ? "" : here) + "/a/b.as");
}

TEST(Paths, NormalizeInACurrentFolderLongerThan512Bytes)
{
    testutil::TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 700) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::string parent = std::filesystem::current_path().parent_path().string();
    std::string got = owned(normalize_path("../x.as"));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(got, parent + "/x.as");
}

TEST(Paths, GetPathAndLowercase)
{
    for (auto [in, out] : {PathCase{"a/b/c.as", "a/b"}, PathCase{"a\\b/c\\d.as", "a\\b/c"},
                           PathCase{"c.as", "."}, PathCase{"/c.as", ""}})
        EXPECT_EQ(owned(get_path(in)), out) << in;
    EXPECT_EQ(owned(filename_to_lowercase("Flash/Display/MovieClip.AS\xc3\x89")),
              "flash/display/movieclip.as\xc3\x89");
}

} // namespace
