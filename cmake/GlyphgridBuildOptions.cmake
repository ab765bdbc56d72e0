# The settings every target of this project is built with, and only those targets: warnings,
# warnings as errors, and the sanitizers or fuzzer coverage of an instrumented build.
# Third-party code (GoogleTest, Qt, FreeType) is never built or linked with them.

option(GLYPHGRID_WERROR "Treat compiler warnings as errors (the presets turn it on)" OFF)
option(GLYPHGRID_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(GLYPHGRID_SANITIZE_THREADS "Build with ThreadSanitizer" OFF)
option(GLYPHGRID_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(GLYPHGRID_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "GLYPHGRID_FUZZ needs clang: configure with CXX=clang++")
endif()
if(GLYPHGRID_SANITIZE_THREADS AND (GLYPHGRID_SANITIZE OR GLYPHGRID_FUZZ))
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()

# What the sanitizers add to each target, empty in a plain build.
add_library(glyphgrid_instrumentation INTERFACE)
if(GLYPHGRID_SANITIZE OR GLYPHGRID_FUZZ)
  set(GLYPHGRID_ASAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_compile_options(glyphgrid_instrumentation INTERFACE ${GLYPHGRID_ASAN_FLAGS}
                         -fno-omit-frame-pointer)
  target_link_options(glyphgrid_instrumentation INTERFACE ${GLYPHGRID_ASAN_FLAGS})
endif()
if(GLYPHGRID_SANITIZE)
  # The sanitizers' default options (tests/sanitizers/options.cpp) go into every program and
  # test; the linker is told to take them from the library although nothing calls them.
  add_library(glyphgrid_sanitizer_options STATIC
              ${PROJECT_SOURCE_DIR}/tests/sanitizers/options.cpp)
  target_compile_definitions(glyphgrid_sanitizer_options PRIVATE
    GLYPHGRID_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  target_link_libraries(glyphgrid_instrumentation INTERFACE glyphgrid_sanitizer_options)
  target_link_options(glyphgrid_instrumentation INTERFACE -Wl,--undefined=__asan_default_options
    -Wl,--undefined=__lsan_default_options -Wl,--undefined=__ubsan_default_options)
endif()
if(GLYPHGRID_SANITIZE_THREADS)
  # The capture and the sheet writer share their work among threads.
  target_compile_options(glyphgrid_instrumentation INTERFACE -fsanitize=thread
                         -fno-omit-frame-pointer)
  target_link_options(glyphgrid_instrumentation INTERFACE -fsanitize=thread
                      -Wl,--undefined=__tsan_default_options)
  add_library(glyphgrid_tsan_options STATIC
              ${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan_options.cpp)
  target_link_libraries(glyphgrid_instrumentation INTERFACE glyphgrid_tsan_options)
endif()
if(GLYPHGRID_FUZZ)
  # Coverage for the fuzzers in every library they reach; the fuzzers link the driver.
  target_compile_options(glyphgrid_instrumentation INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Every library, program, test and fuzzer of the project calls this once.
function(glyphgrid_build_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wno-sign-conversion $<$<BOOL:${GLYPHGRID_WERROR}>:-Werror>)
  target_link_libraries(${target} PRIVATE glyphgrid_instrumentation)
endfunction()
