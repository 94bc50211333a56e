// Placeholder until the command line lands.
#include <cstdio>

int tessel_main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "tessel: not built yet\n");
    return 1;
}
