// Sanitizer defaults for every fuzz target, so that a target run by hand behaves as under
// scripts/fuzz.sh: undefined behaviour stops the run (libFuzzer then saves the input) instead of
// being printed and passed over.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

// Filling each new block with a pattern costs more than the code under test, which allocates
// a read buffer per file scan; the checks for overflows and use after free stay.
extern "C" const char* __asan_default_options() {
    return "max_malloc_fill_size=0";
}
