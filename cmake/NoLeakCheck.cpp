// Linked into sanitizer builds of the programs and tests that open GL contexts: Mesa's
// driver leaves allocations behind in a module it has unloaded by exit, where no leak
// suppression can name them. Address and undefined-behaviour checks stay on.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
