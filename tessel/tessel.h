#ifndef TESSEL_TESSEL_H
#define TESSEL_TESSEL_H

// Settings from the command line.
extern const char *filename;     // the script; NULL until one is named
extern const char *outputname;   // "output.swf" unless -o names another
extern bool override_outputname; // -o was given
extern bool do_cgi;              // -C: the movie goes to standard output behind an HTTP header
extern bool optimize;            // -O: optimise the tag list
extern int verbose;              // console log level, 2 plus one per -v

// The program: command line, scanning, and the script's commands in order.
int tessel_main(int argc, char **argv);

#endif
