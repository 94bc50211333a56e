// Scans arbitrary bytes as ActionScript 3 source. The first byte picks how
// the XML modes are used: not at all, from the start (tag or text), or
// switched as the grammar would around '<', '>' and '}'. Include lines may
// name the few files of a folder made for the run. An error ends the input
// through the exit hook, which throws here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "as3/common.h"
#include "as3/files.h"
#include "as3/tokenizer.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"

namespace
{

void write(const std::string &path, const char *text)
{
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

std::string folder;

void remove_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The folder of files that include lines may name, removed at the end.
std::string include_folder()
{
    char name[] = "/tmp/as3lexfuzz-XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    std::string dir = folder = name;
    std::atexit(remove_folder);
    write(dir + "/a.as", "x = /re/g + 0x1F; // end\n");
    write(dir + "/self.as", "include \"self.as\"\n");
    write(dir + "/open.as", "s = 'unterminated\n");
    write(dir + "/tail.as", "y = 1 //");
    return dir;
}

// Only names inside that folder are fed to the scanner: no separator in what
// follows the word include.
bool includes_outside(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    for (size_t i = 0; i + 7 <= size; i++) {
        if (std::memcmp(text + i, "include", 7) != 0)
            continue;
        size_t j = i + 7;
        while (j < size && std::strchr(" \t\r\n\xa0", text[j]) && text[j])
            j++;
        for (; j < size && text[j] != '\n'; j++)
            if (text[j] == '/' || text[j] == '\\')
                return true;
    }
    return false;
}

void scan(int mode)
{
    if (mode == 1)
        tokenizer_begin_xml();
    else if (mode == 2)
        tokenizer_begin_xmltext();
    bool in_xml = false;
    for (int token; (token = a3_lex());) {
        tokenvalue_free(token, &a3_lval);
        if (mode != 3)
            continue;
        int condition = tokenizer_condition();
        if (!in_xml && token == '<' && condition == SCAN_OPERAND) {
            in_xml = true;
            tokenizer_begin_xml();
        } else if (in_xml && token == '>' && condition == SCAN_XMLTAG) {
            tokenizer_begin_xmltext();
        } else if (in_xml && token == '}') {
            tokenizer_begin_xmltext();
        } else if (in_xml && token == '/' && condition == SCAN_XMLTAG) {
            in_xml = false;
            tokenizer_end_xml();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = [] {
        jal_exit_hook = throwExit;
        as3_verbosity = -1;
        stdinFromDevNull();
        add_include_dir(include_folder().c_str());
        return true;
    }();
    (void)ready;
    if (size < 1 || includes_outside(data, size))
        return 0;
    int mode = data[0] % 4;
    try {
        enter_file("fuzz.as", "fuzz.as", nullptr);
        as3_buffer_input(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
        scan(mode);
    } catch (const Exited &) {
    }
    as3_lex_destroy();
    while (include_stack_ptr > 0)
        leave_file();
    return 0;
}
