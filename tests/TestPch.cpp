// Holder of the tests' precompiled header: built with the tests' own flags, never run.
int main()
{
    return 0;
}
