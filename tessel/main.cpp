// Hands the arguments to tessel_main and exits with its result.
int tessel_main(int argc, char **argv);

int main(int argc, char **argv)
{
    return tessel_main(argc, argv);
}
