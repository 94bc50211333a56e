// Compile time of a generated ActionScript program of about 20,000 lines
// (functions, loops, objects, string operations), and of twice that.
#include "action/jalaction.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// One function of 20 lines and a call of it; `@` stands for its number.
const char *const blockText = "function f@(a, b) {\n"
                              "    var s = \"item\" + a + \"/@\";\n"
                              "    var o = {name: s, value: b * 2, list: [a, b, a + b]};\n"
                              "    for (var j = 0; j < b; j++) {\n"
                              "        if (j % 3 == 0) {\n"
                              "            o.value += j;\n"
                              "        } else {\n"
                              "            o.list.push(s.substr(0, j) + \"-\" + j);\n"
                              "        }\n"
                              "    }\n"
                              "    for (var k in o) {\n"
                              "        trace(k + \"=\" + o[k]);\n"
                              "    }\n"
                              "    switch (a % 3) {\n"
                              "        case 1: s += \"one\"; break;\n"
                              "        case 2: s += \"two\"; break;\n"
                              "        default: s = s.toUpperCase();\n"
                              "    }\n"
                              "    while (b > 0) { b--; o[\"key\" + b] = b; }\n"
                              "    return o.value + s.length;\n"
                              "}\n"
                              "total = total + f@(@, @ % 7);\n";

// Copies the template character by character and puts the decimal number wherever @ stands, so
// each block defines a function with its own name. For i = 9 the last line becomes total = total +
// f9(9, 9 % 7), a call with b = 2.
void appendBlock(std::string &s, int i)
{
    const std::string n = std::to_string(i);
    for (const char *p = blockText; *p; p++) {
        if (*p == '@')
            s.append(n);
        else
            s.push_back(*p);
    }
}

std::string program(int lines)
{
    std::string s = "var total = 0;\n";
    // A block has 22 lines, so the last one may overshoot the request: for 10000 the loop runs
    // from i = 0 to 454, which gives 455 blocks and, with the declaration of total, 10011 lines.
    for (int i = 0; i * 22 < lines; i++)
        appendBlock(s, i);
    return s;
}

__attribute__((format(printf, 1, 2))) void ignore(const char *, ...) {}

void compileProgram(benchmark::State &state)
{
    SWF_error = ignore;
    SWF_warn = ignore;
    const std::string source = program(static_cast<int>(state.range(0)));
    int length = 0;
    for (auto _ : state) {
        // Starts at null on each pass, so the free below never sees the pointer of an earlier
        // pass.
        unsigned char *out = nullptr;
        if (!compileSWFActionCode(source.c_str(), 6, &out, &length))
            state.SkipWithError("compilation failed");
        std::free(out);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bytes_out"] = length;
    state.counters["source_bytes"] = static_cast<double>(source.size());
    // On Linux ru_maxrss is in kilobytes and is the peak of the whole process so far. It never
    // falls, so a run also reports the memory of larger runs before it.
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
    // Throughput counts source bytes read, not bytecode produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

} // namespace

// The sizes ascend, which keeps the peak memory of a large program out of the smaller ones'
// figures. Each doubles the last, so linear compile time doubles too.
BENCHMARK(compileProgram)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
