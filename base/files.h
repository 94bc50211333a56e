#ifndef BASE_FILES_H
#define BASE_FILES_H

#include <cstddef>

// The separator concatPaths puts between two parts.
extern char path_seperator;

const char *getInstallationPath();
int file_size(const char *path); // -1 when the file can be neither inspected nor opened
bool file_exists(const char *path);

// Renames, or copies when renaming fails (the source then stays). Returns 0,
// or -1 after a message when nothing usable was written.
int move_file(const char *from, const char *to);

// A whole file mapped read-only.
struct MemFile {
    void *data;
    size_t len;
};

MemFile *memfile_open(const char *path); // null after a message
void memfile_close(MemFile *file);

// "/tmp/" and two lrand48 numbers in hex ("%04x"), then "." and ext when ext is not
// null, cut to size bytes. A null buffer means a static 160-byte buffer (size
// is then ignored).
char *mktempname(char *buffer, size_t size, const char *ext);

char *stripFilename(const char *path, const char *suffix);
char *concatPaths(const char *first, const char *second);

#endif
