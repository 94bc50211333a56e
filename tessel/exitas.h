#ifndef TESSEL_EXITAS_H
#define TESSEL_EXITAS_H

// libjpeg and the inflating reader end the program on data they cannot
// decode, after a message of their own. While an ExitAs lives, that exit
// becomes the script error of the command that reads the file: the error
// function (a syntaxerror with the file's name; it must not return) is
// called with the file instead.
#include "base/mem.h"

class ExitAs
{
  public:
    ExitAs(void (*error)(const char *file), const char *file)
        : error_(error), file_(file), outer_(jal_exit_hook)
    {
        guard = this;
        jal_exit_hook = failed;
    }
    ~ExitAs()
    {
        if (guard == this) {
            guard = nullptr;
            jal_exit_hook = outer_;
        }
    }
    ExitAs(const ExitAs &) = delete;
    ExitAs &operator=(const ExitAs &) = delete;

  private:
    [[noreturn]] static void failed(int)
    {
        ExitAs *g = guard;
        guard = nullptr;
        jal_exit_hook = g->outer_;
        g->error_(g->file_);
        jal_exit(1); // the error functions do not return
    }

    static inline ExitAs *guard = nullptr;
    void (*error_)(const char *);
    const char *file_;
    void (*outer_)(int);
};

#endif
