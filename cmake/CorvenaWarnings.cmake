# Warnings for the project's own targets; third-party headers come in as SYSTEM.
add_library(corvena_warnings INTERFACE)
target_compile_options(corvena_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> # clang has no =local
  -Wnon-virtual-dtor -Woverloaded-virtual)
if(CORVENA_WERROR)
  target_compile_options(corvena_warnings INTERFACE -Werror)
endif()

if(CORVENA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing (clang): coverage for libFuzzer and the sanitizers in every library the targets use.
if(CORVENA_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# corvena_target(NAME): the project's compile settings for one target.
function(corvena_target name)
  target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:corvena_warnings>)
endfunction()

# corvena_no_leak_check(NAME): a target that opens GL contexts runs without LeakSanitizer in
# sanitizer builds (see NoLeakCheck.cpp); nothing changes in other builds.
function(corvena_no_leak_check name)
  if(CORVENA_SANITIZE)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/NoLeakCheck.cpp")
  endif()
endfunction()
