// Compiles arbitrary bytes as a whole script, as the program does: scanning
// with its includes, the font pre-pass, every command, the end of each movie
// with its output (to /dev/null) and the check for blocks left open. A
// script error ends the program; here the exit hook throws instead, and
// releaseRun() frees what the run left, so that the next input starts as a
// fresh program would.
//
// A script whose first line starts with "#-O" (a comment to the scanner) is
// compiled with tag optimisation, as -O does.
//
// Most byte-level mutations break a script at once, so that the commands
// after the break never run. Half of the mutations therefore work on whole
// lines: a line is deleted, repeated, moved, or a line of the seed scripts
// is put in, which keeps scripts valid and combines commands that the seeds
// keep apart.
//
// Scripts name their media relative to the repository root (the working
// directory of every input), so the kept inputs find the fixtures wherever
// the tree is checked out, e.g. `.png pic tests/tessel/fixtures/media/quad.png`.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/log.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "fuzz/script_run.h"
#include "tessel/commands.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

#ifndef FUZZ_FILES_DIR
#error "FUZZ_FILES_DIR names the folder that scripts name their files from"
#endif

namespace
{

bool setUp()
{
    prepareScriptRuns();
    if (chdir(FUZZ_FILES_DIR) != 0) {
        perror(FUZZ_FILES_DIR);
        return false;
    }
    return true;
}

// The lines of the seed scripts.
const std::vector<std::string> &seedLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        const std::string dir = FUZZ_FILES_DIR "/fuzz/corpus/tessel";
        DIR *d = opendir(dir.c_str());
        if (!d)
            return all;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tes"))
                continue;
            std::ifstream in(dir + "/" + name);
            for (std::string l; std::getline(in, l);)
                if (!l.empty() && l[0] != '#')
                    all.push_back(l + "\n");
        }
        closedir(d);
        return all;
    }();
    return lines;
}

std::vector<std::string> splitLines(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            lines.emplace_back(reinterpret_cast<const char *>(data) + start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < size)
        lines.emplace_back(reinterpret_cast<const char *>(data) + start, size - start);
    return lines;
}

} // namespace

// Provided by libFuzzer; absent when the inputs are only replayed.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size) __attribute__((weak));

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int seed)
{
    std::minstd_rand random(seed);
    const std::vector<std::string> &pool = seedLines();
    std::vector<std::string> lines = splitLines(data, size);
    if (random() % 2 && LLVMFuzzerMutate)
        return LLVMFuzzerMutate(data, size, max_size);
    auto any = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
    switch (random() % 5) {
    case 0: // a seed line put in
        if (!pool.empty())
            lines.insert(lines.begin() + any(lines.size() + 1), pool[any(pool.size())]);
        break;
    case 1: // a seed line instead of one
        if (!pool.empty() && !lines.empty())
            lines[any(lines.size())] = pool[any(pool.size())];
        break;
    case 2: // a line deleted
        if (!lines.empty())
            lines.erase(lines.begin() + any(lines.size()));
        break;
    case 3: // a line repeated
        if (!lines.empty()) {
            size_t i = any(lines.size());
            lines.insert(lines.begin() + any(lines.size() + 1), lines[i]);
        }
        break;
    default: // a run of lines moved
        if (lines.size() > 1) {
            size_t from = any(lines.size());
            size_t count = 1 + any(std::min<size_t>(8, lines.size() - from));
            std::vector<std::string> run(lines.begin() + from, lines.begin() + from + count);
            lines.erase(lines.begin() + from, lines.begin() + from + count);
            lines.insert(lines.begin() + any(lines.size() + 1), run.begin(), run.end());
        }
        break;
    }
    std::string out;
    for (const std::string &l : lines)
        out += l;
    if (out.size() > max_size || out.empty())
        return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, max_size) : size;
    memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = setUp();
    if (!ready)
        return -1;
    optimize = size >= 3 && !memcmp(data, "#-O", 3);
    try {
        compileScript(generateTokensFromMemory(reinterpret_cast<const char *>(data), size));
    } catch (const Exited &) {
    }
    releaseRun();
    fflush(stdout);
    return 0;
}
