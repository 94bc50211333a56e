#ifndef TESTS_AS3_PROGRAM_H
#define TESTS_AS3_PROGRAM_H

// ActionScript 3 programs compiled inside the test: the finished ABC file
// in memory, its classes, traits and method bodies in readable form, and
// the messages of programs that the compiler refuses (each compiled in a
// child process, since an error ends the process).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "as3/abc/abc.h"
#include "as3/abc/code.h"
#include "as3/abc/names.h"
#include "as3/abc/opcodes.h"
#include "as3/common.h"
#include "as3/compiler.h"
#include "base/mem.h"
#include "tests/as3/abc/abcmovie.h"
#include "tests/support/testutil.h"

namespace program
{

inline std::string take(char *text)
{
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

inline std::string name_of(const Multiname *m)
{
    return m ? take(multiname_tostring(m)) : "*";
}

// One compiled program. The file is freed and the compilation destroyed
// with the object, so the next program starts afresh.
struct Program {
    AbcFile *file = nullptr;
    std::string main_class;
    std::string warnings; // standard error of the compilation
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program()
    {
        swf_FreeABC(file);
        as3_destroy();
    }

    // A class by its name (without its package).
    AbcClass *cls(const std::string &name) const
    {
        for (int i = 0; i < file->classes->num; i++) {
            AbcClass *c = static_cast<AbcClass *>(array_getvalue(file->classes, i));
            if (c->classname && c->classname->name && name == c->classname->name)
                return c;
        }
        ADD_FAILURE() << "no class " << name;
        return nullptr;
    }
    // The names of the classes in the file's order (their creation order).
    std::vector<std::string> class_order() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < file->classes->num; i++)
            out.push_back(static_cast<AbcClass *>(array_getvalue(file->classes, i))->classname->name);
        return out;
    }
    AbcScript *script(int i) const { return static_cast<AbcScript *>(array_getvalue(file->scripts, i)); }
};

// Compiles one text as the movie compiler does, name being the name
// messages and the file-internal package use.
inline std::unique_ptr<Program> compile(const std::string &source, const char *name = "test.as")
{
    auto p = std::make_unique<Program>();
    testing::internal::CaptureStderr();
    as3_parse_bytearray(name, source.data(), static_cast<int>(source.size()));
    if (const char *g = as3_getglobalclass())
        p->main_class = g;
    p->file = as3_getcode();
    p->warnings = testing::internal::GetCapturedStderr();
    return p;
}

// An instruction as "name operand, operand".
inline std::string instruction(const CodeItem *c)
{
    const OpcodeInfo *row = opcode_get_info(c->opcode);
    std::string out = row ? row->name : "?";
    for (int i = 0; row && i < 2 && row->params[i]; i++) {
        if (row->params[i] == 'j')
            continue;
        out += i ? ", " : " ";
        void *w = c->data[i];
        switch (row->params[i]) {
        case '2':
            out += name_of(static_cast<const Multiname *>(w));
            break;
        case 's': {
            const CountedString *s = static_cast<const CountedString *>(w);
            out += "\"" + (s && s->str ? std::string(s->str, static_cast<size_t>(s->len)) : std::string()) +
                   "\"";
            break;
        }
        case 'f':
            out += take(allocprintf("%g", *static_cast<const double *>(w)));
            break;
        case 'N':
            out += take(namespace_tostring(static_cast<const Namespace *>(w)));
            break;
        case 'm':
        case 'c':
        case 'i':
        case 'S':
            out += "#";
            break;
        default:
            out += std::to_string(code_operand_int(c, i));
        }
    }
    return out;
}

// The instructions of a body, from the first.
inline std::vector<std::string> code_of(const AbcMethod *m)
{
    std::vector<std::string> out;
    if (!m || !m->body)
        return out;
    for (CodeItem *c = code_start(m->body->code); c; c = c->next)
        out.push_back(instruction(c));
    return out;
}

inline const Trait *trait(List *traits, const std::string &name)
{
    for (Trait *t : list_items<Trait>(traits))
        if (t->name && t->name->name && name == t->name->name)
            return t;
    ADD_FAILURE() << "no trait " << name;
    return nullptr;
}

// The method of a trait by its name.
inline AbcMethod *method(List *traits, const std::string &name)
{
    const Trait *t = trait(traits, name);
    return t ? t->method : nullptr;
}

// Writes the file into a movie and lets the walker check it.
inline void expect_walked(AbcFile *file, const std::string &main_class = "Main")
{
    testutil::TempDir dir;
    std::string path = dir.file("p.swf");
    ASSERT_EQ(abcmovie::write_movie(file, main_class.c_str(), path), 1);
    testutil::RunResult r = testutil::run_tool("/tests/tools/abcwalk.py", {path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// What the compiler prints on refusing the program, in a child process:
// the line of its message (file:line:column: error: text).
inline std::string error_of(const std::string &source, const char *name = "test.as")
{
    testutil::TempDir dir;
    std::string out = dir.file("err");
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!std::freopen(out.c_str(), "w", stderr))
            _exit(3);
        // A compilation that does not end is stopped.
        alarm(30);
        // The child leaves at once: what the stopped compilation holds is
        // of no interest.
        jal_exit_hook = [](int status) {
            std::fflush(stderr);
            _exit(status);
        };
        as3_parse_bytearray(name, source.data(), static_cast<int>(source.size()));
        as3_getcode();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string err = testutil::read_file(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
        return "(no error: status " + std::to_string(status) + ") " + err;
    // The error line, behind the warnings that came before it.
    size_t at = err.find(": error: ");
    size_t start = at == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    return err.substr(start, err.find('\n', start) - start);
}

// The text of an error message without its place.
inline std::string message_of(const std::string &source)
{
    std::string line = error_of(source);
    size_t at = line.find(": error: ");
    return at == std::string::npos ? line : line.substr(at + 9);
}

// A program and the message its compilation stops with.
struct ErrorCase {
    std::string source;
    std::string message;
};

inline void expect_messages(const std::vector<ErrorCase> &cases)
{
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(message_of(c.source), c.message);
    }
}

} // namespace program

#endif
