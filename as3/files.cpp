/*
 * Keeps the scanner's place while source files include one another, finds files along the include
 * folders and edits path names. enter_file saves the position, names, buffer and folder list of
 * the including file, and a matching leave_file puts them back and drops the folders added in
 * between. find_file searches that same folder list. The path functions return new strings that
 * belong to the caller.
 */
#include "as3/files.h"

#include "as3/common.h"
#include "base/files.h"
#include "base/mem.h"
#include "base/strings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The newest folder comes first. All levels share this one list.
IncludeDir *current_include_dirs;
// The number of files entered and not yet left, and so also the index of the next free entry.
int include_stack_ptr;

namespace
{

// Entry i holds what was current when level i + 1 was entered; its names
// belong to the entry until they are restored.
yy_buffer_state *include_stack[max_include_depth];
int line_stack[max_include_depth];
int column_stack[max_include_depth];
char *filename_stack[max_include_depth];
char *shortfilename_stack[max_include_depth];
char *longfilename_stack[max_include_depth];
// A pointer into the shared list, not a copy; leave_file uses it as the mark at which deleting
// stops.
IncludeDir *includedir_stack[max_include_depth];

void free_saved_names(int i)
{
    free(filename_stack[i]);
    free(shortfilename_stack[i]);
    free(longfilename_stack[i]);
    // The null pointers keep a later call for the same entry from freeing the names again.
    filename_stack[i] = shortfilename_stack[i] = longfilename_stack[i] = nullptr;
}

// A file that opens for reading; a folder opens too, but cannot be read.
bool readable(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    struct stat st;
    bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    fclose(f);
    return !folder;
}

// The current folder, however long it is.
std::string current_folder()
{
    // Doubles the buffer as long as the path doesn't fit: 512, 1024 and so on. Any other failure
    // is fatal.
    std::vector<char> buf(512);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            as3_error("Couldn't read the current folder: %s", strerror(errno));
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

} // namespace

void enter_file(const char *name, const char *full_path, yy_buffer_state *buffer)
{
    if (include_stack_ptr >= max_include_depth)
        as3_error("Includes nested too deeply");
    // The first file uses entry 0, which therefore describes the state before any file was open.
    int i = include_stack_ptr++;
    free_saved_names(i);
    include_stack[i] = buffer;
    line_stack[i] = current_line;
    column_stack[i] = current_column;
    // The names move into the entry without being copied, which is why the new file needs strings
    // of its own below. Each is a separate copy because leave_file frees them one by one.
    filename_stack[i] = current_filename;
    shortfilename_stack[i] = current_filename_short;
    longfilename_stack[i] = current_filename_long;
    includedir_stack[i] = current_include_dirs;
    current_line = 1;
    current_column = 0;
    current_filename = qstrdup(name);
    current_filename_short = qstrdup(name);
    current_filename_long = qstrdup(full_path);
}

FILE *enter_file2(const char *name, const char *full_path, yy_buffer_state *buffer)
{
    enter_file(name, full_path, buffer);
    FILE *f = fopen(full_path, "rb");
    if (!f)
        as3_error("Couldn't find file %s: %s", full_path, strerror(errno));
    return f;
}

yy_buffer_state *leave_file()
{
    if (include_stack_ptr > 0)
        include_stack_ptr--;
    // Leaving the second file lowers the count from 2 to 1 and restores entry 1, where the first
    // file's position was saved. The null returned for entry 0 means that no buffer is left to
    // resume.
    int i = include_stack_ptr;
    if (i == 0) {
        // The first file stays current. What was current before it is never
        // restored.
        free_saved_names(0);
        return nullptr;
    }
    free(current_filename);
    free(current_filename_short);
    free(current_filename_long);
    current_filename = filename_stack[i];
    current_filename_short = shortfilename_stack[i];
    current_filename_long = longfilename_stack[i];
    // The names are current again and no longer the entry's; otherwise the next enter_file at this
    // level would free them while in use.
    filename_stack[i] = shortfilename_stack[i] = longfilename_stack[i] = nullptr;
    current_line = line_stack[i];
    current_column = column_stack[i];
    // Must come before the list head is reset, since the folders to delete are those between the
    // two pointers.
    del_include_dirs(current_include_dirs, includedir_stack[i]);
    current_include_dirs = includedir_stack[i];
    return include_stack[i];
}

// An absolute name is tried as it stands, without the include folders. Otherwise the folder added
// last wins. With error false, a missing file gives null instead of an error.
char *find_file(const char *name, bool error)
{
    if (is_absolute(name)) {
        if (readable(name))
            return qstrdup(name);
    } else {
        if (error && !current_include_dirs)
            as3_warning("Include directory stack is empty, while looking for file %s", name);
        for (IncludeDir *d = current_include_dirs; d; d = d->next) {
            char *path = concat_paths(d->path, name);
            if (readable(path))
                return path;
            free(path);
        }
    }
    if (error)
        as3_error("Couldn't find file %s", name);
    return nullptr;
}

void add_include_dir(const char *dir)
{
    IncludeDir *d = static_cast<IncludeDir *>(jal_alloc(sizeof(IncludeDir)));
    d->path = qstrdup(dir);
    d->next = current_include_dirs;
    current_include_dirs = d;
}

// The entry at stop is kept; a null stop deletes the whole list.
void del_include_dirs(IncludeDir *first, IncludeDir *stop)
{
    while (first && first != stop) {
        IncludeDir *next = first->next;
        free(first->path);
        free(first);
        first = next;
    }
}

bool is_absolute(const char *path)
{
    if (!path || !*path)
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    // "C:/x" is absolute, "C:x" is not. For a one-character path the test ends at the terminator,
    // before path[2] is looked at.
    return path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

char *concat_paths(const char *dir, const char *name)
{
    return concatPaths(dir, name);
}

// Works on the text alone, so the path need not exist and links are not followed. "/a/./b/../c"
// becomes "/a/c".
char *normalize_path(const char *path)
{
    std::string full;
    if (!is_absolute(path)) {
        full = current_folder();
        if (full.empty() || full.back() != path_seperator)
            full += path_seperator;
    }
    full += path;

    // What stands before the first separator ("" for a path from the root,
    // a drive) is kept; the parts behind it are walked.
    std::string_view rest(full);
    size_t sep = rest.find(path_seperator);
    std::string result(rest.substr(0, sep));
    // The parts are views into full, which must not change from here on.
    std::vector<std::string_view> parts;
    while (sep != std::string_view::npos) {
        rest.remove_prefix(sep + 1);
        sep = rest.find(path_seperator);
        std::string_view part = rest.substr(0, sep);
        // Doubled and trailing separators produce empty parts and vanish here along with ".".
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return qstrdup(path); // above the root
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (std::string_view part : parts) {
        result += path_seperator;
        result += part;
    }
    // Nothing is left of a bare root, so its separator is put back.
    if (result.empty())
        result = path_seperator;
    return qstrdup(result.c_str());
}

char *get_path(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *backslash = strrchr(path, '\\');
    const char *cut = slash;
    // Both kinds of separator count and the later one decides: "src/a.as" gives "src", and a name
    // without any gives ".".
    if (backslash && (!cut || backslash > cut))
        cut = backslash;
    if (!cut)
        return qstrdup(".");
    return strdup_n(path, static_cast<int>(cut - path));
}

char *filename_to_lowercase(const char *name)
{
    char *copy = qstrdup(name);
    // Changes only the letters A to Z, whatever the locale; all other bytes stay as they are.
    for (char *p = copy; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return copy;
}
