#include "tessel/output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "swf/jalswf.h"
#include "tessel/cursor.h"
#include "tessel/libraries.h"

namespace
{

struct Pending {
    std::string temporary;
    std::string target;
};

std::vector<Pending> pending;
bool deferring = false;

void removeAtExit()
{
    discardOutputs();
}

[[noreturn]] void cannotCreate(const char *name, int error)
{
    syntaxerror("couldn't create output file %s: %s", name, strerror(error));
}

// The file that a name stands for: the target of a symbolic link, so that
// the link stays and its file gets the movie, as when it was written in
// place.
std::string resolved(const char *name)
{
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(name, nullptr)) {
            std::string r = real;
            free(real);
            return r;
        }
    }
    return name;
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the whole movie to the descriptor, freeing its tags as they are
// written, and closes it; 0, or the error that stopped it. What the writer prints about a failure is dropped: the
// error says it.
int writeAndClose(int fd, Movie *movie, bool sync)
{
    // A file-size limit makes the write fail with EFBIG instead of
    // killing the program.
    void (*oldxfsz)(int) = signal(SIGXFSZ, SIG_IGN);
    int error = 0;
    {
        LibraryOutput library;
        errno = 0;
        if (swf_WriteSWFAndFree(fd, movie) < 0)
            error = errno ? errno : EIO;
        library.text();
    }
    if (!error && sync && fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    signal(SIGXFSZ, oldxfsz);
    return error;
}

[[noreturn]] void writeFailed(int error)
{
    syntaxerror("WriteSWF() failed: %s", strerror(error));
}

} // namespace

void writeMovieFile(Movie *movie, const char *name)
{
    std::string target = resolved(name);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        cannotCreate(name, EISDIR);

    // Devices and pipes are written as they are.
    if (exists && !S_ISREG(st.st_mode)) {
        int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            cannotCreate(name, errno);
        if (int error = writeAndClose(fd, movie, false))
            writeFailed(error);
        return;
    }

    std::string temporary = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        // A file that may be written in a folder that may not: in place.
        if (exists && (error == EACCES || error == EPERM)) {
            fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                cannotCreate(name, errno);
            if (int failed = writeAndClose(fd, movie, true))
                writeFailed(failed);
            return;
        }
        cannotCreate(name, error);
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(removeAtExit);
    }
    pending.push_back({temporary, target});

    // The movie gets the permissions (and, where allowed, the owner) of the
    // file it replaces, or those a new file gets.
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
        if (st.st_uid != geteuid() || st.st_gid != getegid())
            (void)!fchown(fd, st.st_uid, st.st_gid);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0644 & ~mask);
    }
    if (int error = writeAndClose(fd, movie, true)) {
        unlink(temporary.c_str());
        pending.pop_back();
        writeFailed(error);
    }
    if (!deferring)
        commitOutputs();
}

void deferOutputs()
{
    deferring = true;
}

void commitOutputs()
{
    deferring = false;
    std::vector<Pending> done;
    done.swap(pending);
    for (size_t i = 0; i < done.size(); i++) {
        if (rename(done[i].temporary.c_str(), done[i].target.c_str()) != 0) {
            int error = errno;
            // The movies not renamed yet are removed with this one.
            pending.assign(done.begin() + static_cast<long>(i), done.end());
            cannotCreate(done[i].target.c_str(), error);
        }
    }
}

void discardOutputs()
{
    deferring = false;
    for (const Pending &p : pending)
        unlink(p.temporary.c_str());
    pending.clear();
}
