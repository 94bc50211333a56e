/*
 * Reads the command line into global settings, scans the named script into tokens and runs the
 * script's commands one after another. Arguments are settled first, because the log level, the
 * script name and the output name all come from them. The command loop works on a shared cursor
 * (file, pos, type, text, line) and looks each command up in a table that supplies its argument
 * defaults and its handler. Movies written on the way get their names after the last command, and
 * then the run's state is released.
 */
#include "tessel/tessel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/mem.h"
#include "tessel/actionscript3.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/output.h"
#include "tessel/values.h"

const char *filename = nullptr;
const char *outputname = "output.swf";
bool override_outputname = false;
bool do_cgi = false;
bool optimize = false;
int verbose = 2;

namespace
{

const char *const suite_name = "glintkit";
const char *const suite_version = "2011-12-15-1229";

// Ties a long option name to its letter, so that both spellings are carried out by option().
struct Option {
    char letter;
    const char *name;
};

const Option options[] = {{'h', "help"}, {'V', "version"}, {'C', "cgi"}, {'v', "verbose"}, {'o', "output"}};

const char *program_name = "tessel";

// Also the exit for a missing script or output name, so it ends with status 1 even when help was
// asked for.
[[noreturn]] void usage()
{
    printf("\n");
    printf("Usage: %s [-o file.swf] file.tes\n", program_name);
    printf("\n");
    printf("-h , --help                    Print short help message and exit\n");
    printf("-V , --version                 Print version info and exit\n");
    printf("-C , --cgi                     Output to stdout (for use in CGI environments)\n");
    printf("-v , --verbose                 Increase verbosity. \n");
    printf("-o , --output <filename>       Set output file to <filename>.\n");
    printf("\n");
    jal_exit(1);
}

// Handles one option letter with its possible parameter (NULL when none is
// left); returns how many parameters it consumed.
int option(char letter, const char *value)
{
    switch (letter) {
    case 'V':
        printf("tessel - part of %s %s\n", suite_name, suite_version);
        jal_exit(0);
    case 'o':
        // Without a name there is nothing to write to.
        if (!value)
            usage();
        outputname = value;
        override_outputname = true;
        return 1;
    case 'O':
        optimize = true;
        return 0;
    case 'C':
        do_cgi = true;
        return 0;
    case 'v':
        verbose++;
        return 0;
    default:
        printf("Unknown option: -%c\n", letter);
        jal_exit(1);
    }
}

void scriptName(const char *name)
{
    if (filename)
        fprintf(stderr, "Only one file allowed. You supplied at least two. (%s and %s)\n", filename, name);
    filename = name;
}

// "--name" or "--name=value"; returns how many of the following arguments
// it consumed.
int longOption(const char *arg, const char *next)
{
    // The split is at the first '=', so a value may contain more of them: "--output=a=b.swf" gives
    // the name "output" and the value "a=b.swf".
    const char *eq = strchr(arg, '=');
    std::string name = eq ? std::string(arg, eq) : std::string(arg);
    const Option *found = nullptr;
    for (const Option &o : options)
        if (name == o.name)
            found = &o;
    if (!found) {
        fprintf(stderr, "Unknown option: --%s\n", name.c_str());
        jal_exit(1);
    }
    if (!eq)
        return option(found->letter, next);
    // A result of 0 means the value after '=' was not used: "--verbose=3" warns, yet still raises
    // the level by one.
    if (!option(found->letter, eq + 1))
        fprintf(stderr, "Warning: Option --%s takes no parameter.\n", name.c_str());
    // The value was part of this same argument, so the caller has nothing to skip.
    return 0;
}

void processArguments(int argc, char **argv)
{
    if (argc > 0 && argv[0])
        program_name = argv[0];
    if (argc <= 1)
        usage();
    for (int t = 1; t < argc; t++) {
        const char *arg = argv[t];
        const char *next = t + 1 < argc ? argv[t + 1] : nullptr;
        // A lone "-" counts as a script name, not as an option.
        if (arg[0] != '-' || !arg[1]) {
            scriptName(arg);
            continue;
        }
        if (arg[1] == '-') {
            if (!strcmp(arg + 2, "help"))
                usage();
            t += longOption(arg + 2, next);
            continue;
        }
        if (arg[1] == 'h' || arg[1] == '?')
            usage();
        // Letters can be bundled. In "-vofoo.swf", v returns 0 and the loop goes on; o takes
        // "foo.swf" and ends it. In "-vo foo.swf", o is the last letter, so its parameter is the
        // next argument, which t then skips.
        for (const char *l = arg + 1; *l; l++) {
            if (!l[1]) {
                t += option(*l, next);
                break;
            }
            // An earlier letter may take the rest of the argument.
            if (option(*l, l + 1))
                break;
        }
    }
    if (!filename)
        usage();
}

} // namespace

void compileScript(Token *tokens)
{
    // Movies take their names only when the whole script has run.
    deferOutputs();
    file = tokens;
    firstPass();
    // The commands are read from the first token, wherever the font pass left the cursor.
    pos = 0;

    while (!noMoreTokens()) {
        readToken();
        if (type != COMMAND)
            syntaxerror("command expected");
        msg("<verbose> parse Command: %s (line %d)", text, line);
        std::string command = text;
        CommandSpec *row = findCommand(command.c_str());
        if (!row)
            syntaxerror("command %s not known", command.c_str());
        // With no block open, .swf is run as .flash. The row is looked up again so that the
        // defaults and the handler are both those of .flash; inside a block .swf keeps its own.
        if (command == "swf" && !stackpos) {
            warning("Please use .flash instead of .swf- this will be mandatory soon");
            command = "flash";
            row = findCommand("flash");
        }
        // The map lives for one command: it is destroyed at the end of this pass of the loop,
        // after the handler has returned.
        Owned<StringMap, map_destroy> args(parseArguments(command.c_str(), row->defaults));
        if (command != "flash" && !stackpos)
            syntaxerror("No movie defined- use .flash first");
        row->handler(args.get());
    }

    // Blocks left open are an error, which has to come up before commitOutputs gives the movies
    // their names.
    s_close();
    freeFontDictionary();
    commitOutputs();
}

// The tokens are found through file, so they are freed before the cursor is reset.
void releaseRun()
{
    s_releaseAS3();
    discardOutputs();
    freeDictionaries();
    freeDefinitions();
    movieState = MovieState{};
    freeTokens(file);
    scriptCursor = ScriptCursor{};
}

int tessel_main(int argc, char **argv)
{
    processArguments(argc, argv);

    // Comes after the arguments because verbose is final only then: "-v -v" makes it 4.
    initLog(nullptr, -1, nullptr, nullptr, 0, verbose);

    Token *tokens = generateTokens(filename);
    if (!tokens) {
        fprintf(stderr, "parser returned error.\n");
        return 1;
    }

    prepareOutput(tokens);
    compileScript(tokens);
    releaseRun();
    return 0;
}
