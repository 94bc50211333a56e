// The compiler's driver over files: a file and the classes it imports by
// name or by package, found in the include folders and each parsed once;
// classes named without import when "recurse" is set; a folder of files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "as3/files.h"
#include "tests/as3/program.h"

namespace
{

using Names = std::vector<std::string>;

// A folder of source files that is the include folder while it lives.
class Sources
{
  public:
    Sources() { as3_add_include_dir(dir_.path().c_str()); }
    ~Sources()
    {
        del_include_dirs(current_include_dirs, nullptr);
        current_include_dirs = nullptr;
        as3_set_option("recurse", "0");
    }
    void add(const std::string &name, const std::string &text)
    {
        std::string path = dir_.path();
        for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
            std::filesystem::create_directories(path + "/" + name.substr(0, at));
        testutil::write_file(path + "/" + name, text);
    }
    const std::string &path() const { return dir_.path(); }

  private:
    testutil::TempDir dir_;
};

// The classes of what the compilation made, sorted, and its messages.
struct Made {
    Names classes;
    std::string err;
};

template <class F> Made made(F compile)
{
    Made m;
    testing::internal::CaptureStderr();
    compile();
    AbcFile *file = as3_getcode();
    m.err = testing::internal::GetCapturedStderr();
    // Nothing parsed, nothing made.
    for (int i = 0; file && i < file->classes->num; i++)
        m.classes.push_back(static_cast<AbcClass *>(array_getvalue(file->classes, i))->classname->name);
    std::sort(m.classes.begin(), m.classes.end());
    swf_FreeABC(file);
    as3_destroy();
    return m;
}

const char *kMain = "package {\n"
                    "  import util.Helper;\n"
                    "  import tools.*;\n"
                    "  public class Main { public function Main() { Helper.run(); Hammer.hit(); } }\n"
                    "}\n";

} // namespace

// A file with the classes it imports: one by name, a package by wildcard;
// a file scheduled by both imports is parsed once.
TEST(Driver, FileWithItsImports)
{
    Sources src;
    src.add("Main.as", kMain);
    src.add("util/Helper.as",
            "package util { public class Helper { public static function run():void {} } }\n");
    src.add("tools/Hammer.as",
            "package tools { public class Hammer { public static function hit():void {} } }\n");
    src.add("tools/Saw.as", "package tools { import util.Helper; public class Saw {} }\n");
    src.add("tools/notes.txt", "not a source file");
    Made m = made([] { as3_parse_file("Main.as"); });
    EXPECT_EQ(m.classes, (Names{"Hammer", "Helper", "Main", "Saw"})) << m.err;
}

// A class named without import is looked for only when "recurse" is set;
// without the file it stays unknown.
TEST(Driver, ClassesNamedWithoutImport)
{
    Sources src;
    src.add("Other.as", "package { public class Other {} }\n");
    const std::string text = "package { public class User { public var o:Other; } }\n";
    as3_set_option("recurse", "1");
    Made m = made([&] { as3_parse_bytearray("user.as", text.data(), static_cast<int>(text.size())); });
    EXPECT_EQ(m.classes, (Names{"Other", "User"})) << m.err;
    as3_set_option("recurse", "0");
    EXPECT_EQ(program::message_of(text), "Could not find class/method Other (current package: )");
}

// Every ActionScript file of a folder, found through the include folders.
TEST(Driver, Folder)
{
    Sources src;
    src.add("lib/A.as", "package lib { public class A {} }\n");
    src.add("lib/B.AS", "package lib { public class B extends A {} }\n");
    Made m = made([] { as3_parse_directory("lib"); });
    EXPECT_EQ(m.classes, (Names{"A", "B"})) << m.err;
    Made none = made([] { as3_parse_directory("nothing"); });
    EXPECT_NE(none.err.find("warning: Directory nothing doesn't contain any ActionScript files"),
              std::string::npos)
        << none.err;
}
