#include "base/files.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace
{

std::string take(char *s)
{
    std::string r = s;
    free(s);
    return r;
}

// A folder on another file system than the temporary folder, so that
// renaming between them fails and move_file has to copy; empty when the
// machine has none.
std::string other_device_dir(const std::string &from)
{
    struct stat a, b;
    if (stat(from.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        return "";
    return "/dev/shm";
}

// The copying path needs two file systems; where /dev/shm is on the same one
// as the temporary folder this machine cannot show it, whatever is installed.
constexpr const char *NO_SECOND_FILE_SYSTEM =
    "skipped on this machine: /dev/shm is missing or on the file system of the temporary folder, so there "
    "is no second file system for the copying path";

} // namespace

TEST(Paths, StripFilename)
{
    struct Case {
        const char *path, *suffix, *out;
    } cases[] = {
        {"dir/name.tar.gz", ".swf", "name.tar.swf"},
        {"C:\\x\\pic.png", nullptr, "pic"},
        {"a/b\\c/d.e", "", "d"},
        {"plain", ".swf", "plain.swf"},
        {"dir.d/file", ".x", "file.x"}, // a dot in a folder name is not the extension
        {"dir/", ".swf", ".swf"},
        {".hidden", nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(stripFilename(c.path, c.suffix)), c.out) << c.path;
}

TEST(Paths, ConcatPaths)
{
    struct Case {
        const char *first, *second, *out;
    } cases[] = {
        {"a/", "/b", "a/b"},
        {"/", "b", "/b"},
        {"", "b", "/b"},
        {"a", "b", "a/b"},
        {"a//", "//b/c", "a/b/c"},
        {"a", "", "a/"},
        {"/usr/lib", "x.so", "/usr/lib/x.so"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(concatPaths(c.first, c.second)), c.out) << c.first << " + " << c.second;
    EXPECT_EQ(path_seperator, '/');
}

TEST(Files, SizeAndExistence)
{
    testutil::TempDir dir;
    std::string path = dir.file("f.bin");
    testutil::write_file(path, std::string(12345, 'x'));
    EXPECT_EQ(file_size(path.c_str()), 12345);
    EXPECT_TRUE(file_exists(path.c_str()));
    EXPECT_FALSE(file_exists(dir.file("missing").c_str()));
    EXPECT_EQ(file_size(dir.file("missing").c_str()), -1);
    EXPECT_STREQ(getInstallationPath(), "/usr/local/share/glintkit");
}

TEST(Files, MemFileMapsTheWholeFile)
{
    testutil::TempDir dir;
    std::string path = dir.file("m.txt");
    testutil::write_file(path, "mapped contents");
    MemFile *f = memfile_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->len, 15u);
    EXPECT_EQ(std::string(static_cast<const char *>(f->data), f->len), "mapped contents");
    memfile_close(f);

    struct Case {
        std::string path, message;
    } cases[] = {
        {dir.file("empty"), ": Invalid argument\n"}, // a zero-length file cannot be mapped
        {dir.file("missing"), ": No such file or directory\n"},
    };
    testutil::write_file(dir.file("empty"), "");
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(memfile_open(c.path.c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.path + c.message);
    }
}

TEST(Files, MoveRenamesOrCopies)
{
    testutil::TempDir dir;
    std::string from = dir.file("a"), to = dir.file("b");
    testutil::write_file(from, "payload");
    EXPECT_EQ(move_file(from.c_str(), to.c_str()), 0);
    EXPECT_FALSE(file_exists(from.c_str()));
    EXPECT_EQ(testutil::read_file(to), "payload");

    std::string other = other_device_dir(dir.path());
    if (other.empty())
        GTEST_SKIP() << NO_SECOND_FILE_SYSTEM;
    std::string far = other + "/tessel-move-test-" + std::to_string(getpid());
    std::string big(100000, 'q');
    testutil::write_file(from, big);
    EXPECT_EQ(move_file(from.c_str(), far.c_str()), 0);
    EXPECT_TRUE(file_exists(from.c_str())); // copying leaves the source
    EXPECT_EQ(testutil::read_file(far), big);
    unlink(far.c_str());
}

TEST(Files, MoveReportsWhatFails)
{
    testutil::TempDir dir;
    std::string missing = dir.file("missing");
    testing::internal::CaptureStderr();
    EXPECT_EQ(move_file(missing.c_str(), dir.file("x").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), missing + ": No such file or directory\n");

    // Renaming a file onto a folder fails, and so does creating it.
    std::string from = dir.file("src"), folder = dir.file("folder");
    testutil::write_file(from, "x");
    mkdir(folder.c_str(), 0755);
    testing::internal::CaptureStderr();
    EXPECT_EQ(move_file(from.c_str(), folder.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), folder + ": Is a directory\n");
    EXPECT_TRUE(file_exists(from.c_str()));
}

// Copies 100 000 bytes across file systems under a 1000-byte file size
// limit; exit status 0 when move_file reports the failed write.
[[noreturn]] static void move_under_limit(const char *from, const char *to)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = move_file(from, to);
    exit(r == -1 ? 0 : 2);
}

TEST(FilesDeathTest, MoveDetectsAFailingWrite)
{
    testutil::TempDir dir;
    std::string other = other_device_dir(dir.path());
    if (other.empty())
        GTEST_SKIP() << NO_SECOND_FILE_SYSTEM;
    std::string from = dir.file("big");
    testutil::write_file(from, std::string(100000, 'w'));
    std::string far = other + "/tessel-move-limit-" + std::to_string(getpid());
    EXPECT_EXIT(move_under_limit(from.c_str(), far.c_str()), testing::ExitedWithCode(0), "File too large");
    unlink(far.c_str());
}

TEST(Files, TempNames)
{
    char buf[64];
    EXPECT_EQ(mktempname(buf, sizeof(buf), "swf"), buf);
    std::string name = buf;
    EXPECT_EQ(name.rfind("/tmp/", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".swf");
    EXPECT_GE(name.size(), 5u + 8 + 4);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 5), name.size() - 4);

    char *s = mktempname(nullptr, 0, nullptr);
    EXPECT_EQ(std::string(s).rfind("/tmp/", 0), 0u);
    EXPECT_EQ(std::string(s).find('.'), std::string::npos);
    EXPECT_EQ(mktempname(nullptr, 0, "x"), s); // the shared static buffer

    // A long extension is cut to the buffer, which stays terminated.
    char small[12];
    memset(small, 'z', sizeof(small));
    std::string ext(300, 'e');
    mktempname(small, sizeof(small), ext.c_str());
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
    EXPECT_LT(strlen(mktempname(nullptr, 0, ext.c_str())), 160u);
}
