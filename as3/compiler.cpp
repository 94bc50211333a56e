/*
 * Drives a compilation in two passes over the same sources. Pass 1 parses the scheduled files, and
 * any file scheduled meanwhile joins the queue until it is empty; then the registry resolves its
 * references, and pass 2 parses everything again to make code. Several compilations may add to one
 * parser, which as3_getcode finishes. as3_destroy has to come before the next movie, and it also
 * clears up after a compilation that an error cut short.
 */
#include "as3/compiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "as3/assets.h"
#include "as3/classes.h"
#include "as3/common.h"
#include "as3/files.h"
#include "as3/registry.h"
#include "as3/state.h"
#include "as3/tokenizer.h"
#include "base/mem.h"

int a3_parse();

namespace
{

bool registry_initialized;
bool parser_initialized;
// Set by as3_getcode. as3_destroy only forgets the pointer, so freeing the code is up to whoever
// fetched it.
AbcFile *as3code;
// While this is 0, as3_schedule_class_noerror does nothing.
int config_recurse;
// A compilation is running: an error that the caller survives leaves it
// half done.
bool compiling;

// An entry owns both of its strings; free_entry releases them with it.
struct ScheduledFile {
    char *name;
    char *full_path;
    ScheduledFile *next;
};

// scheduled holds files that wait for pass 1, compile_list those that pass 1 has met and pass 2
// must read again. scheduled_dict remembers every path scheduled so far, including files already
// parsed, so that none is parsed twice.
ScheduledFile *scheduled;
Dict *scheduled_dict;
ScheduledFile *compile_list;

void free_entry(ScheduledFile *f)
{
    jal_free(f->name);
    jal_free(f->full_path);
    jal_free(f);
}

// The list is taken by reference and ends as null, so a second call does no harm.
void free_entries(ScheduledFile *&list)
{
    while (list) {
        ScheduledFile *next = list->next;
        free_entry(list);
        list = next;
    }
}

void prepend(ScheduledFile *&list, const char *name, const char *full_path)
{
    ScheduledFile *f = static_cast<ScheduledFile *>(jal_calloc(sizeof(ScheduledFile)));
    f->name = qstrdup(name);
    f->full_path = qstrdup(full_path);
    f->next = list;
    list = f;
}

// A null full_path means that the source is the given text; otherwise the file is opened and text
// only tells whether to list it for pass 2.
void parse_file_or_array(const char *name, const char *full_path, const char *text, int length)
{
    if (!registry_initialized) {
        registry_init();
        registry_initialized = true;
    }
    // The flag stays set between compilations until as3_getcode or as3_destroy clears it, so
    // sources compiled one after the other end up in the same code.
    if (!parser_initialized) {
        initialize_parser();
        parser_initialized = true;
    }
    if (!full_path) {
        enter_file(name, name, nullptr);
        as3_buffer_input(text, length);
        // Set back to 0 in both passes, so the second reading of a source counts from the same
        // start as the first.
        as3_tokencount = 0;
        initialize_file(name, nullptr);
        a3_parse();
        as3_lex_destroy();
        finish_file();
        return;
    }
    // Adding at the front turns the order round: if A is parsed first and schedules B, pass 2
    // compiles B before A.
    if (as3_pass == 1 && !text)
        prepend(compile_list, name, full_path);
    FILE *f = enter_file2(name, full_path, nullptr);
    as3_file_input(f);
    as3_tokencount = 0;
    initialize_file(name, full_path);
    a3_parse();
    as3_lex_destroy();
    finish_file();
    std::fclose(f);
}

void parse_scheduled()
{
    while (scheduled) {
        ScheduledFile *list = scheduled;
        // The queue is detached first, because parsing its files can schedule more. Those gather
        // in a new list, which the outer loop takes up next.
        scheduled = nullptr;
        while (list) {
            ScheduledFile *next = list->next;
            parse_file_or_array(list->name, list->full_path, nullptr, 0);
            free_entry(list);
            list = next;
        }
    }
    // Dropped only when nothing is left to parse. Done earlier, two classes that refer to each
    // other would schedule each other's files without end.
    if (scheduled_dict) {
        dict_destroy(scheduled_dict);
        scheduled_dict = nullptr;
    }
}

void parse_list()
{
    while (compile_list) {
        ScheduledFile *f = compile_list;
        compile_list = f->next;
        parse_file_or_array(f->name, f->full_path, nullptr, 0);
        free_entry(f);
    }
}

// After resolution every superclass and interface is a record; a chain
// that leads back to its class would make every lookup in it loop.
void check_circular_classes()
{
    if (ClassInfo *c = registry_circular_class())
        as3_error("circular reference: class %s references self", c->name);
}

// Belongs between the passes: all classes are registered by then, and pass 2 looks members up
// through the resolved superclasses.
void resolve()
{
    registry_resolve_all();
    check_circular_classes();
}

// Looks for one class file: package a.b and class C give "a/b/C.as", then the lowercase form is
// tried. An empty class name stands for the whole package, and then package must not be null.
void schedule_class(const char *package, const char *cls, bool report)
{
    if (!cls || !*cls) {
        as3_schedule_package(package);
        return;
    }
    std::string file;
    for (const char *p = package; p && *p; p++)
        file += *p == '.' ? '/' : *p;
    if (!file.empty())
        file += '/';
    file += cls;
    file += ".as";
    char *found = find_file(file.c_str(), false);
    std::string name = file;
    if (!found) {
        char *lower = filename_to_lowercase(file.c_str());
        found = find_file(lower, false);
        if (found)
            name = lower;
        jal_free(lower);
    }
    if (found) {
        as3_schedule_file(name.c_str(), found);
        jal_free(found);
    } else if (report) {
        as3_warning("Could not open file %s", file.c_str());
    }
}

bool ends_with_as(const char *name)
{
    size_t n = std::strlen(name);
    // A name that is only ".as" is left out; the case of the ending does not matter.
    return n > 3 && !strcasecmp(name + n - 3, ".as");
}

// Every ".as" file of a folder; false when there is no such folder.
bool schedule_folder(const char *dir)
{
    DIR *d = opendir(dir);
    if (!d)
        return false;
    while (dirent *e = readdir(d)) {
        if (!ends_with_as(e->d_name))
            continue;
        char *path = concat_paths(dir, e->d_name);
        struct stat st;
        // Skips folders and other entries that merely have a matching name.
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
            as3_schedule_file(e->d_name, path);
        jal_free(path);
    }
    closedir(d);
    return true;
}

void start()
{
    compiling = true;
}

void done()
{
    compiling = false;
}

} // namespace

// The text is read once in each pass, so it must stay unchanged until this returns. It is never
// put on compile_list, which is why pass 2 parses it here before the listed files.
void as3_parse_bytearray(const char *name, const void *text, int length)
{
    start();
    const char *bytes = static_cast<const char *>(text);
    as3_pass = 1;
    parse_file_or_array(name, nullptr, bytes, length);
    parse_scheduled();
    resolve();
    as3_pass = 2;
    parse_file_or_array(name, nullptr, bytes, length);
    parse_list();
    done();
}

void as3_parse_file(const char *path)
{
    start();
    char *full = find_file(path, true);
    // Entries left from before would otherwise be compiled again in pass 2.
    free_entries(compile_list);
    as3_pass = 1;
    as3_schedule_file(path, full);
    jal_free(full);
    parse_scheduled();
    resolve();
    as3_pass = 2;
    parse_list();
    done();
}

void as3_parse_directory(const char *directory)
{
    start();
    free_entries(compile_list);
    as3_pass = 1;
    bool found = false;
    for (IncludeDir *d = current_include_dirs; d; d = d->next) {
        char *path = concat_paths(d->path, directory);
        // All include folders are searched, even after a match, since a directory may exist under
        // several of them. The given path itself is tried only when none had it and it is
        // absolute.
        found |= schedule_folder(path);
        jal_free(path);
    }
    if (!found && is_absolute(directory))
        schedule_folder(directory);
    // Tests the queue and not found, because a folder can exist without holding any source file.
    if (!scheduled)
        as3_warning("Directory %s doesn't contain any ActionScript files", directory);
    parse_scheduled();
    resolve();
    as3_pass = 2;
    parse_list();
    done();
}

// The first call after a compilation finishes the parser; later calls give the same AbcFile until
// something new is compiled.
AbcFile *as3_getcode()
{
    if (parser_initialized) {
        parser_initialized = false;
        as3code = finish_parser();
    }
    return as3code;
}

const char *as3_getglobalclass()
{
    return as3_globalclass;
}

void as3_destroy()
{
    // The flag is still set only if an error left the compilation before done. The half-made state
    // is then abandoned, since finish_parser is meant for a completed run.
    if (compiling) {
        // An error stopped the compilation: nothing of it is finished.
        abandon_parser();
        as3_lex_destroy();
        while (include_stack_ptr > 0)
            leave_file();
        free_entries(scheduled);
        free_entries(compile_list);
        if (scheduled_dict) {
            dict_destroy(scheduled_dict);
            scheduled_dict = nullptr;
        }
        parser_initialized = false;
        compiling = false;
    }
    // The code was compiled but never fetched, so it is finished here just to be freed.
    if (parser_initialized) {
        parser_initialized = false;
        swf_FreeABC(finish_parser());
    }
    as3code = nullptr;
    jal_free(as3_globalclass);
    as3_globalclass = nullptr;
    // The next movie declares its own classes: none of this one's stay.
    registry_drop_user_records();
}

void as3_setverbosity(int level)
{
    as3_verbosity = level;
}

void as3_set_option(const char *name, const char *value)
{
    if (!std::strcmp(name, "recurse"))
        config_recurse = static_cast<int>(std::strtol(value, nullptr, 10));
}

void as3_add_include_dir(const char *directory)
{
    add_include_dir(directory);
}

Tag *as3_getassets(Tag *tag)
{
    return swf_AssetsToTags(tag, registry_getassets());
}

void as3_schedule_class(const char *package, const char *cls)
{
    schedule_class(package, cls, true);
}

void as3_schedule_class_noerror(const char *package, const char *cls)
{
    if (config_recurse)
        schedule_class(package, cls, false);
}

// Turns dots into slashes, so a.b is looked up as a/b in every include folder. A package that is
// not found gives only a soft warning.
void as3_schedule_package(const char *package)
{
    std::string dir;
    for (const char *p = package; *p; p++)
        dir += *p == '.' ? '/' : *p;
    bool found = false;
    for (IncludeDir *d = current_include_dirs; d; d = d->next) {
        char *path = concat_paths(d->path, dir.c_str());
        found |= schedule_folder(path);
        jal_free(path);
    }
    if (!found)
        as3_softwarning("Could not find package %s in file system", package);
}

void as3_schedule_file(const char *name, const char *full_path)
{
    // Paths are compared in normalized form, so one file reached by two spellings is scheduled
    // once.
    char *normalized = normalize_path(full_path);
    if (!scheduled_dict)
        scheduled_dict = dict_new();
    if (dict_contains(scheduled_dict, normalized)) {
        jal_free(normalized);
        return;
    }
    dict_put(scheduled_dict, normalized, nullptr);
    prepend(scheduled, name, normalized);
    jal_free(normalized);
}
