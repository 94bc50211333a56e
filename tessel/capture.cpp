/*
 * Points standard output and standard error at a temporary file while a capture runs, then
 * restores them and folds what was printed into one line of text. Running captures form a chain
 * from innermost through outer_. Asking for the text ends the capture; a second end() finds
 * nothing left to release and keeps the text.
 */
#include "tessel/capture.h"

#include <unistd.h>

#include "base/log.h"

namespace
{

LibraryOutput *innermost = nullptr;

} // namespace

LibraryOutput::LibraryOutput()
{
    buffer_ = std::tmpfile();
    if (!buffer_)
        return; // nowhere to keep it: the lines are shown as they come
    // Text still buffered from before would otherwise end up in the capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    if (saved_out_ < 0 || saved_err_ < 0 || dup2(fileno(buffer_), STDOUT_FILENO) < 0 ||
        dup2(fileno(buffer_), STDERR_FILENO) < 0) {
        // This capture is not in the chain yet, so end() only undoes the redirection and closes
        // what was opened.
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
        // Flushed while the descriptors still lead to the file, or the last captured lines would
        // be shown.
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
    // fread fills the chunk unless the file ends, so at most the first 4096 bytes are kept.
    while ((n = std::fread(chunk, 1, sizeof chunk, buffer_)) > 0 && all.size() < 4096)
        all.append(chunk, n);
    std::fclose(buffer_);
    buffer_ = nullptr;
    // One line per line printed; "\r" and blank lines go.
    std::string line;
    // The added line end closes an unfinished last line: "a \n\nb" gives "a; b".
    for (char c : all + "\n") {
        if (c == '\n') {
            size_t last = line.find_last_not_of(" \t\r");
            if (last != std::string::npos)
                text_ += (text_.empty() ? "" : "; ") + line.substr(0, last + 1);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
}

std::string LibraryOutput::text()
{
    end();
    return text_;
}

std::string LibraryOutput::reason()
{
    std::string t = text();
    return t.empty() ? t : ": " + t;
}

void LibraryOutput::log()
{
    std::string t = text();
    if (!t.empty())
        msg("<notice> %s", t.c_str());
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
