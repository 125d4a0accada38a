// The sanitizers' suppressions for every test executable (a sanitized build reads
// them; other builds never call these). Fontconfig, which the platform's text drawing
// uses through pango, keeps its caches until the process ends, and pango loads its
// configuration in a thread of its own, handing it over by glib's locks, which the
// thread sanitizer cannot see.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n";
}
