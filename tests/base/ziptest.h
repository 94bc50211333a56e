#ifndef TESTS_BASE_ZIPTEST_H
#define TESTS_BASE_ZIPTEST_H

// ZIP archives made by Python's zipfile for the tests of the ZIP-member
// reader, and members opened through zziplib.
#ifdef TESSEL_HAVE_ZZIP

#include <string>
#include <vector>
#include <zzip/zzip.h>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace ziptest
{

struct Entry {
    std::string method; // "stored" or "deflated"
    std::string name;
    std::string data;
};

// Writes the archive dir/name and returns its path.
inline std::string make_zip(const testutil::TempDir &dir, const std::string &name,
                            const std::vector<Entry> &entries)
{
    std::vector<std::string> args{dir.file(name)};
    for (size_t i = 0; i < entries.size(); i++) {
        std::string source = dir.file(name + ".member" + std::to_string(i));
        testutil::write_file(source, entries[i].data);
        args.push_back(entries[i].method + ":" + entries[i].name + ":" + source);
    }
    testutil::RunResult r = testutil::run_tool("/tests/base/make_zip.py", args);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file(name);
}

// One member of an archive, open while the object lives.
class Member
{
  public:
    Member(const std::string &archive, const std::string &name)
    {
        zzip_error_t err;
        dir_ = zzip_dir_open(archive.c_str(), &err);
        if (dir_)
            file_ = zzip_file_open(dir_, name.c_str(), 0);
        EXPECT_NE(file_, nullptr) << archive << ": no member " << name;
    }
    ~Member()
    {
        if (file_)
            zzip_file_close(file_);
        if (dir_)
            zzip_dir_close(dir_);
    }
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;
    ZZIP_FILE *file() const { return file_; }

  private:
    ZZIP_DIR *dir_ = nullptr;
    ZZIP_FILE *file_ = nullptr;
};

} // namespace ziptest

#endif
#endif
