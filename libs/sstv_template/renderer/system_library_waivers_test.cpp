// Sanitizer reports from inside system libraries that these tests cannot act on:
// - fontconfig builds its process-wide configuration and font cache on first use (directly, or
//   through Pango inside librsvg) and never frees them; only its own allocations are waived, so a
//   handle or surface the rasteriser forgot would still be reported;
// - Pango matches fonts on a helper thread of its own and hands the result over through GLib's
//   futex-based locks, which the thread sanitizer cannot see.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libpangoft2-1.0.so\n";
}
