// Fontconfig builds its process-wide configuration and font cache on first use (directly, or
// through Pango inside librsvg) and never frees them; the address-sanitizer build of these tests
// reports them as leaks. Only fontconfig's own allocations are waived: a handle or surface the
// rasteriser forgot would still be reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
