/*
 * Captures what the libraries print by pointing the process's descriptors 1 and 2 at a temporary
 * file. Running captures form a chain from innermost through outer_, and each one puts back the
 * outputs it found, so they have to end from the inside out. Ending a capture reads the file into
 * lines_, from which text, reason and report draw. Apart from this, unreadable, fileStart and
 * lzmaMovie look at a file directly.
 */
#include "tessel/libraries.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/log.h"
#include "tessel/cursor.h"

namespace
{

LibraryOutput *innermost = nullptr;

} // namespace

LibraryOutput::LibraryOutput()
{
    buffer_ = std::tmpfile();
    if (!buffer_)
        return; // nowhere to keep it: the lines are shown as they come
    // Text already buffered belongs to the old outputs; unflushed, it would land in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    if (saved_out_ < 0 || saved_err_ < 0 || dup2(fileno(buffer_), STDOUT_FILENO) < 0 ||
        dup2(fileno(buffer_), STDERR_FILENO) < 0) {
        // active_ is still false here, so end() only puts back what was saved and leaves the chain
        // alone.
        end();
        return;
    }
    active_ = true;
    outer_ = innermost;
    innermost = this;
}

LibraryOutput::~LibraryOutput()
{
    end();
}

void LibraryOutput::end()
{
    if (active_) {
        // Flushed while the descriptors still point at the file, or late library output would
        // appear on the real outputs.
        std::fflush(stdout);
        std::fflush(stderr);
        // Captures inside this one end with it.
        while (innermost && innermost != this)
            innermost->end();
        innermost = outer_;
        active_ = false;
    }
    if (saved_out_ >= 0) {
        dup2(saved_out_, STDOUT_FILENO);
        close(saved_out_);
        saved_out_ = -1;
    }
    if (saved_err_ >= 0) {
        dup2(saved_err_, STDERR_FILENO);
        close(saved_err_);
        saved_err_ = -1;
    }
    if (!buffer_)
        return;
    std::rewind(buffer_);
    std::string all;
    char chunk[4096];
    size_t n;
    // Keeps at most the first 4096 bytes, one full chunk.
    while ((n = std::fread(chunk, 1, sizeof chunk, buffer_)) > 0 && all.size() < 4096)
        all.append(chunk, n);
    std::fclose(buffer_);
    buffer_ = nullptr;
    // One line per line printed; "\r" and blank lines go.
    std::string line;
    // The added newline closes a last line that was printed without one.
    for (char c : all + "\n") {
        if (c == '\n') {
            size_t last = line.find_last_not_of(" \t\r");
            if (last != std::string::npos)
                lines_.push_back(line.substr(0, last + 1));
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
}

std::string LibraryOutput::text()
{
    end();
    std::string t;
    for (const std::string &l : lines_)
        t += (t.empty() ? "" : "; ") + l;
    return t;
}

std::string LibraryOutput::reason()
{
    std::string t = text();
    return t.empty() ? t : ": " + t;
}

void LibraryOutput::report()
{
    end();
    for (const std::string &l : lines_) {
        // Lowered copy for the tests; the message keeps its case.
        std::string lower = l;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.compare(0, 8, "warning:") == 0)
            warning("%s", l.c_str() + l.find_first_not_of(' ', 8));
        else if (lower.find("warning") != std::string::npos)
            warning("%s", l.c_str());
        else
            msg("<notice> %s", l.c_str());
    }
    lines_.clear();
}

LibraryOutput *LibraryOutput::running()
{
    return innermost;
}

void LibraryOutput::stop()
{
    while (innermost)
        innermost->end();
}

std::string libraryReason()
{
    LibraryOutput *o = LibraryOutput::running();
    return o ? o->reason() : std::string();
}

std::string unreadable(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return strerror(errno);
    // Opening a folder for reading succeeds, so it has to be recognised by its type.
    struct stat st;
    bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return folder ? strerror(EISDIR) : "";
}

std::string fileStart(const char *path, size_t n)
{
    std::string head;
    if (FILE *f = std::fopen(path, "rb")) {
        head.resize(n);
        // Cut to what was read: a 2-byte file gives 2 bytes even for n = 4.
        head.resize(std::fread(head.data(), 1, n, f));
        std::fclose(f);
    }
    return head;
}

bool lzmaMovie(const char *path)
{
    return fileStart(path, 3) == "ZWS";
}
