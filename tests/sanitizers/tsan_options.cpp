// The thread sanitizer build's defaults, compiled into every program and test of that build:
// the first race found ends the program, so that no test can pass over one. Options given at
// run time in TSAN_OPTIONS are read after these.

extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
