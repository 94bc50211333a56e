// The files of an ActionScript 3 compilation: the stack of files entered
// through include lines, the folders searched for relative names, and the
// path helpers used to find and tell apart source files.
#ifndef AS3_FILES_H
#define AS3_FILES_H

#include <cstdio>

struct yy_buffer_state; // a scanner buffer (tokenizer.h)

// A folder searched for relative names. New entries go in front, so the
// list of an included file shares the tail of the including file's list.
struct IncludeDir {
    char *path;
    IncludeDir *next;
};

extern IncludeDir *current_include_dirs;

// Files entered, the first file of a compilation included; at most 16.
constexpr int max_include_depth = 16;
extern int include_stack_ptr;

// Makes a file current (line 1, column 0) after saving the current one with
// the scanner buffer that reads it. More than 16 levels end the run.
void enter_file(const char *name, const char *full_path, yy_buffer_state *buffer);
// enter_file, then opens the full path for reading; failing ends the run.
FILE *enter_file2(const char *name, const char *full_path, yy_buffer_state *buffer);
// Goes back to the including file and returns its scanner buffer. Leaving
// the first file returns null and keeps its name and position current.
yy_buffer_state *leave_file();

// The full path of a source file (the caller frees it): an absolute name as
// it is, a relative one in the first include folder that has it. When none
// has it: null, or with `error` the run ends.
char *find_file(const char *name, bool error);

void add_include_dir(const char *dir);
// Frees the entries from `first` up to `stop` (or the end).
void del_include_dirs(IncludeDir *first, IncludeDir *stop);

// '/' or '\' in front, or a drive letter with ":/" or ":\".
bool is_absolute(const char *path);
// The folder without its trailing separators, one separator, and the name
// without its leading ones.
char *concat_paths(const char *dir, const char *name);
// The absolute path without "." and ".." parts and repeated or trailing
// separators; a relative path is taken from the current folder. A path that
// climbs above the root comes back as it was given. The caller frees it.
char *normalize_path(const char *path);
// The folder part of a path ("." when it has none).
char *get_path(const char *path);
char *filename_to_lowercase(const char *name);

#endif
