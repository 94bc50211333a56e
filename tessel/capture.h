#ifndef TESSEL_CAPTURE_H
#define TESSEL_CAPTURE_H

// The base and SWF libraries print their own lines about the files they
// read and write ("wav_read: not a WAV file", "jalswf: file open error").
// While a LibraryOutput lives, what they print on standard output and
// standard error is kept instead of shown, so that a command can make it
// part of its one message about the file, or log it when the file was
// fine. The script's own messages end a running capture first, so they are
// always shown.

#include <cstdio>
#include <string>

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
    // The text as notices of the log (shown from one -v on).
    void log();

    // The capture that runs, or null.
    static LibraryOutput *running();
    // Ends every running capture, keeping their texts for their owners.
    static void stop();

  private:
    void end();
    bool active_ = false;
    int saved_out_ = -1, saved_err_ = -1;
    std::FILE *buffer_ = nullptr;
    std::string text_;
    LibraryOutput *outer_ = nullptr;
};

// The reason that the running capture holds, as the end of a message
// (": text"), or nothing; for the error of a library that ends the program.
std::string libraryReason();

#endif
