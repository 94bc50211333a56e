#ifndef BASE_MEM_H
#define BASE_MEM_H

#include <cstddef>
#include <memory>

// Allocation wrappers: they never return failure. Exhaustion prints
// "FATAL: Out of memory (while trying to claim %d bytes)" and exits 1.
// A size of 0 gives a null pointer. Blocks come from the C allocator, so
// free() and jal_free() are interchangeable.
void *jal_alloc(int size);
void *jal_calloc(int size);
void *jal_realloc(void *ptr, int size);
void jal_free(void *ptr);
// Hands the memory that freed blocks leave between the blocks in use back
// to the system, so that a program that frees much of what it holds shrinks.
void jal_trim();
void start_debugger();

// The out-of-memory exit, also for sizes beyond 32 bits that no allocation
// could meet.
[[noreturn]] void jal_out_of_memory(long long size);

// Every fatal exit of the library goes through jal_exit. A fuzz or test
// driver may point jal_exit_hook at a function that leaves by longjmp; when
// the hook returns (or is null) the process exits with the status.
[[noreturn]] void jal_exit(int status);
extern void (*jal_exit_hook)(int status);

// Internal consistency checks that stay on in every build; no input reaches
// them. A failure names the place and aborts.
[[noreturn]] void jal_check_failed(const char *what, const char *file, int line);
#define jal_check(cond) ((cond) ? (void)0 : jal_check_failed(#cond, __FILE__, __LINE__))

// An owning pointer that hands its object to a release function when it
// goes, also when a script error unwinds through an exit hook:
//   Owned<char, jal_free> text(readfile(path));
//   Owned<FILE, fclose> file(fopen(path, "rb"));
template <auto Release> struct ReleaseWith {
    template <class T> void operator()(T *p) const { Release(p); }
};
template <class T, auto Release> using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

#endif
