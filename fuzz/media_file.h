#ifndef FUZZ_MEDIA_FILE_H
#define FUZZ_MEDIA_FILE_H

// A file in memory, named through /proc so that readers and writers that take
// a path work on it without touching the disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

struct MemoryFile {
    int fd;
    char path[64];
    MemoryFile(const uint8_t *data, size_t size)
    {
        fd = memfd_create("fuzz", 0);
        if (fd < 0)
            abort();
        if (size && write(fd, data, size) != static_cast<ssize_t>(size))
            abort();
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    ~MemoryFile() { close(fd); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
};

#endif
