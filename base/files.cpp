/*
 * Measures, moves and maps files and builds path strings on top of the C library and POSIX calls.
 * Failure comes back as -1, null or false, and the moving and mapping functions first print the
 * reason with perror. A mapping lives in a MemFile from memfile_open until memfile_close, which
 * unmaps it and frees the struct. The two path builders return malloc'd strings that the caller
 * frees, while mktempname writes into the caller's buffer or a shared static one.
 */
#include "base/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/mem.h"

char path_seperator = '/';

const char *getInstallationPath()
{
    return "/usr/local/share/glintkit";
}

int file_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0)
        return static_cast<int>(st.st_size);
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return -1;
    long size = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        size = ftell(fp);
    fclose(fp);
    return static_cast<int>(size);
}

bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

int move_file(const char *from, const char *to)
{
    if (rename(from, to) == 0)
        return 0;
    FILE *src = fopen(from, "rb");
    if (!src) {
        perror(from);
        return -1;
    }
    FILE *dst = fopen(to, "wb");
    if (!dst) {
        perror(to);
        fclose(src);
        return -1;
    }
    char buf[16384];
    bool ok = true;
    while (true) {
        size_t n = fread(buf, 1, sizeof(buf), src);
        if (n > 0 && fwrite(buf, 1, n, dst) != n) {
            perror(to);
            ok = false;
            break;
        }
        // A short read means end of file or an error, and only ferror tells them apart.
        if (n < sizeof(buf)) {
            if (ferror(src)) {
                perror(from);
                ok = false;
            }
            break;
        }
    }
    fclose(src);
    // Buffered bytes may reach the disk only at fclose, so its failure counts too; testing ok
    // keeps a second message from following the first.
    if (fclose(dst) != 0 && ok) {
        perror(to);
        ok = false;
    }
    return ok ? 0 : -1;
}

MemFile *memfile_open(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        perror(path);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        perror(path);
        close(fd);
        return nullptr;
    }
    // An empty file ends in the failure branch, because mmap refuses a length of 0.
    size_t len = static_cast<size_t>(st.st_size);
    void *data = mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        perror(path);
        close(fd);
        return nullptr;
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    MemFile *f = static_cast<MemFile *>(jal_alloc(sizeof(MemFile)));
    f->data = data;
    f->len = len;
    return f;
}

void memfile_close(MemFile *file)
{
    if (!file)
        return;
    munmap(file->data, file->len);
    file->data = nullptr;
    file->len = 0;
    jal_free(file);
}

char *mktempname(char *buffer, size_t size, const char *ext)
{
    // Shared by all calls with a null buffer, so the next such call overwrites the earlier name.
    static char tmp[160];
    if (!buffer) {
        buffer = tmp;
        size = sizeof(tmp);
    }
    unsigned a = static_cast<unsigned>(lrand48());
    unsigned b = static_cast<unsigned>(lrand48());
    if (ext)
        snprintf(buffer, size, "/tmp/%04x%04x.%s", a, b, ext);
    else
        snprintf(buffer, size, "/tmp/%04x%04x", a, b);
    return buffer;
}

char *stripFilename(const char *path, const char *suffix)
{
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // Searching from name keeps a dot in a directory out of it. Only the last extension goes:
    // "a/b.tar.gz" with suffix ".o" gives "b.tar.o".
    const char *dot = strrchr(name, '.');
    size_t len = dot ? static_cast<size_t>(dot - name) : strlen(name);
    size_t slen = suffix ? strlen(suffix) : 0;
    char *out = static_cast<char *>(malloc(len + slen + 1));
    memcpy(out, name, len);
    if (slen)
        memcpy(out + len, suffix, slen);
    out[len + slen] = 0;
    return out;
}

char *concatPaths(const char *first, const char *second)
{
    size_t l1 = strlen(first);
    // Separators at the joint are dropped on both sides so that exactly one remains: "/usr/" and
    // "/lib" give "/usr/lib". An empty first part gives "/lib".
    while (l1 > 0 && first[l1 - 1] == path_seperator)
        l1--;
    while (*second == path_seperator)
        second++;
    size_t l2 = strlen(second);
    char *out = static_cast<char *>(malloc(l1 + 1 + l2 + 1));
    memcpy(out, first, l1);
    out[l1] = path_seperator;
    memcpy(out + l1 + 1, second, l2 + 1);
    return out;
}
