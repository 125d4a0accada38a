// The leak checker's suppressions for every test executable (a sanitized build reads
// them at exit; other builds never call this). Fontconfig, which the platform's text
// drawing uses through pango, keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
