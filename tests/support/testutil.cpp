/*
 * Runs child programs for the tests and collects what they print, with helpers for files,
 * temporary folders and the tools a test needs. The tessel and Python wrappers build an argument
 * list and hand it to one function, which forks, feeds standard input and gathers both output
 * streams until the child is done. Paths of the programs and of the source tree are fixed at
 * compile time, while the checks for optional tools look at the environment and the disk at run
 * time.
 */
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil
{

// A child that cannot start still yields a result: status 126 when the folder cannot be entered,
// 127 when execv fails. Only a failed pipe or fork throws.
RunResult run(const std::vector<std::string> &argv, const std::string &input, const std::string &cwd)
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Were the child to keep its copy of in[1], its own standard input would never reach end
        // of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] has to be a path, and a relative one is resolved
        // after the chdir.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent drops the child's ends; while it held a write end of out or err, the reads below
    // would never see the end of the stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    RunResult r;
    size_t written = 0;
    // With nothing to send, the child gets end of file at once.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    bool out_open = true, err_open = true;
    // Both outputs are read as they arrive, because a child blocked on one full pipe would never
    // finish the other. An fd of -1 marks the input as closed.
    while (out_open || err_open || in[1] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_open)
            fds[n++] = {out[0], POLLIN, 0};
        if (err_open)
            fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0)
            fds[n++] = {in[1], POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; i++) {
            // A hang-up also sets revents, without POLLIN; the read then returns 0 and closes that
            // stream.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                if (fds[i].fd == out[0])
                    out_open = false;
                else
                    err_open = false;
                continue;
            }
            (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137, as in a shell.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string tessel_binary()
{
    return TESSEL_BIN;
}
std::string source_dir()
{
    return TESSEL_SOURCE_DIR;
}
std::string python()
{
    return TESSEL_TEST_PYTHON;
}

std::string node()
{
    return TESSEL_NODE;
}

bool in_ci()
{
    // A CI variable that is set but empty counts as unset.
    const char *ci = std::getenv("CI");
    return ci && *ci;
}

// Whether an executable of that name is in a folder of PATH.
static bool on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Returns an empty string when nothing is missing, otherwise one line with all gaps, such as
// "missing node (apt-get install nodejs), chromium (apt-get install chromium)".
std::string player_missing(const std::vector<std::string> &packages, bool browser)
{
    std::vector<std::string> missing;
    if (node().empty())
        missing.push_back("node (apt-get install nodejs)");
    std::vector<std::string> npm;
    for (const std::string &p : packages)
        if (!file_exists(source_dir() + "/tests/player/node_modules/" + p + "/package.json"))
            npm.push_back(p);
    if (!npm.empty()) {
        std::string names;
        for (const std::string &p : npm)
            names += " " + p;
        missing.push_back((npm.size() == 1 ? "the npm package" : "the npm packages") + names +
                          " (scripts/setup-node.sh)");
    }
    if (browser && !std::getenv("TESSEL_CHROMIUM") && !on_path("chromium") && !on_path("chromium-browser"))
        missing.push_back("chromium (apt-get install chromium)");
    std::string text;
    for (const std::string &m : missing)
        text += (text.empty() ? "missing " : ", ") + m;
    return text;
}

RunResult run_tool(const std::string &tool, const std::vector<std::string> &args)
{
    // The tool name is appended without a separator, so it brings its own leading slash.
    std::vector<std::string> argv{python(), source_dir() + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

std::string tool_output(const std::string &tool, const std::vector<std::string> &args)
{
    RunResult r = run_tool(tool, args);
    // EXPECT_EQ records the failure but lets the test go on, so the output is returned even then.
    EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
    return r.out;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a",
    // "" and "b".
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

RunResult run_tessel(const std::vector<std::string> &args, const std::string &input, const std::string &cwd)
{
    std::vector<std::string> argv{tessel_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, input, cwd);
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &data)
{
    // Replaces an existing file; the folder must already exist.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw std::runtime_error("cannot write " + path);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool file_exists(const std::string &path)
{
    struct stat st;
    // True for folders as well, and false for a dangling symbolic link, since stat follows links.
    return stat(path.c_str(), &st) == 0;
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer with a terminating
    // null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace testutil
