#ifndef TESTS_SUPPORT_TESTUTIL_H
#define TESTS_SUPPORT_TESTUTIL_H

#include <string>
#include <vector>

namespace testutil
{

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

// Runs argv[0] (a path) with the given arguments, feeding `input` on standard
// input; captures both output streams. `cwd` empty keeps the current folder.
RunResult run(const std::vector<std::string> &argv, const std::string &input = "",
              const std::string &cwd = "");

// Runs the built tessel program with the given arguments.
RunResult run_tessel(const std::vector<std::string> &args, const std::string &input = "",
                     const std::string &cwd = "");

std::string tessel_binary();
std::string source_dir(); // the repository root
std::string python();     // Debian's own python3, which has yaswfp
std::string node();       // the Node.js the build found; empty when it found none

// True when the environment variable CI is set (and not empty): there a test
// whose tools are missing fails instead of skipping.
bool in_ci();

// What a test that runs Node.js with the npm packages of tests/player (and,
// with `browser`, Debian's chromium) lacks on this machine, as a message for
// the user; empty when everything is there.
std::string player_missing(const std::vector<std::string> &packages, bool browser);

// Runs one of the repository's Python tools (its path from the repository
// root, e.g. "/tests/tools/swfcheck.py") with python().
RunResult run_tool(const std::string &tool, const std::vector<std::string> &args);
// The standard output of the tool; a test failure, with its standard error,
// when it does not end with status 0.
std::string tool_output(const std::string &tool, const std::vector<std::string> &args);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string &text);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);
bool file_exists(const std::string &path);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace testutil

// Skips the current test when `missing` (a message from player_missing) is
// not empty, or fails it in CI, where every tool must be there.
#define TESSEL_REQUIRE_TOOLS(missing)                                                                        \
    do {                                                                                                     \
        std::string why_ = (missing);                                                                        \
        if (!why_.empty()) {                                                                                 \
            if (testutil::in_ci())                                                                           \
                FAIL() << why_ << " (CI is set: a failure, not a skip)";                                     \
            GTEST_SKIP() << why_;                                                                            \
        }                                                                                                    \
    } while (0)

#endif
