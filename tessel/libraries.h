#ifndef TESSEL_LIBRARIES_H
#define TESSEL_LIBRARIES_H

// The base and SWF libraries print their own lines about the files they
// read and write ("wav_read: not a WAV file", "jalswf: file open error").
// While a LibraryOutput lives, what they print on standard output and
// standard error is kept instead of shown, so that a command can make it
// part of its one message about the file, or log it when the file was
// fine. The script's own messages end a running capture first, so they are
// always shown.

#include <cstdio>
#include <string>
#include <vector>

class LibraryOutput
{
  public:
    LibraryOutput();
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput &) = delete;
    LibraryOutput &operator=(const LibraryOutput &) = delete;

    // Ends the capture (if it still runs) and gives what was printed: its
    // lines joined with "; ", empty when nothing was.
    std::string text();
    // The text as the end of a message: ": text", or nothing.
    std::string reason();
    // The text after a call that went well: the lines that are warnings
    // (the libraries begin them so) as the script's warnings, the others
    // as notices of the log (shown from one -v on).
    void report();

    // The capture that runs, or null.
    static LibraryOutput *running();
    // Ends every running capture, keeping their texts for their owners.
    static void stop();

  private:
    void end();
    bool active_ = false;
    int saved_out_ = -1, saved_err_ = -1;
    std::FILE *buffer_ = nullptr;
    std::vector<std::string> lines_;
    LibraryOutput *outer_ = nullptr;
};

// Why a file that a command names cannot be read: the system's error text,
// or "Is a directory"; empty when it can be opened for reading.
std::string unreadable(const char *path);

// The first n bytes of the file (fewer when it is shorter; none when it
// cannot be read), for a look at its signature.
std::string fileStart(const char *path, size_t n);

// Whether the file starts with the signature of an LZMA-compressed movie.
bool lzmaMovie(const char *path);

// The reason that the running capture holds, as the end of a message
// (": text"), or nothing; for the error of a library that ends the program.
std::string libraryReason();

#endif
