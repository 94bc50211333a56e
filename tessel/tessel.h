#ifndef TESSEL_TESSEL_H
#define TESSEL_TESSEL_H

// Settings from the command line.
extern const char *filename;     // the script; NULL until one is named
extern const char *outputname;   // "output.swf" unless -o names another
extern bool override_outputname; // -o was given
extern bool do_cgi;              // -C: the movie goes to standard output behind an HTTP header
extern bool optimize;            // -O: optimise the tag list
extern int verbose;              // console log level, 2 plus one per -v

struct Token;

// The program: command line, scanning, and the script's commands in order.
int tessel_main(int argc, char **argv);

// Runs a scanned script: the font pre-pass, every command in order and the
// check for blocks left open. A script error ends the program.
void compileScript(Token *tokens);

// Releases what a run holds, whether it ended or a script error stopped it
// (through an exit hook that returns to the caller): the open movie and its
// blocks, the dictionaries and fonts, the defines and points, and the
// tokens. The next run starts as the first one does.
void releaseRun();

#endif
