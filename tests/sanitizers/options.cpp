// The sanitizer build's defaults, compiled into every program and test of that build so that
// they hold however a program is started (by ctest, by a test, by hand). Options given at run
// time in ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS are read after these and add to them.

extern "C" {

// A failed allocation returns null, as it does without the sanitizer, since the program
// handles that; anything else stops the program at the first finding.
const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1";
}

// Leaks fail the run, except the libraries' own one-time allocations listed in the file.
const char* __lsan_default_options() {
  return "suppressions=" GLYPHGRID_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
