// The outside face of the ActionScript 3 compiler. A movie hands it the
// text of each of its ActionScript 3 blocks; every text, and every file a
// text makes the compiler load (classes imported by name, packages imported
// with a wildcard), is parsed twice, with the registry resolved between the
// passes. All blocks of one movie go into one ABC file, which the movie
// takes at its end, with the name of the main class; destroying the
// compilation then prepares for the next movie.
//
// Every error ends the process through as3_error (common.h) with status 1.
#ifndef AS3_COMPILER_H
#define AS3_COMPILER_H

#include "as3/abc/abc.h"
#include "swf/types.h"

// Compiles one text held in memory; the name is the one messages show and
// the key of the text's records (several texts of one name share their
// file-internal package).
void as3_parse_bytearray(const char *name, const void *text, int length);
// The finished file: the first call after parsing completes the
// compilation; later calls give the same file. It belongs to the caller.
AbcFile *as3_getcode();
// The main class ("package.Class", or "Class" at top level), or null.
const char *as3_getglobalclass();
// Ends the compilation of a movie: frees what the caller has not taken and
// drops the classes the movie declared, so that the next movie starts
// afresh. Also cleans up after an error that the caller survived.
void as3_destroy();

// A file, or every ActionScript file of a folder, compiled with what they
// import.
void as3_parse_file(const char *path);
void as3_parse_directory(const char *directory);

void as3_setverbosity(int level);
void as3_set_option(const char *name, const char *value); // "recurse": decimal number
void as3_add_include_dir(const char *directory);
// The tags of the asset bundles the compiled code uses, behind tag; the last
// of them (tag itself when there are none).
Tag *as3_getassets(Tag *tag);

// Called by the grammar in pass 1.
void as3_schedule_class(const char *package, const char *cls);
void as3_schedule_class_noerror(const char *package, const char *cls);
void as3_schedule_package(const char *package);
void as3_schedule_file(const char *name, const char *full_path);

#endif
