# libFuzzer targets, for ZELTA_FUZZ=ON. They need clang and the sanitizer build:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZELTA_FUZZ=ON -DZELTA_SANITIZE=ON
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZELTA_FUZZ needs clang: configure with CXX=clang++")
endif()
if(NOT ZELTA_SANITIZE)
  message(FATAL_ERROR "ZELTA_FUZZ needs ZELTA_SANITIZE=ON")
endif()

# The one list of the targets, "<tool> <name>" a line, which .ci/fuzz builds and runs.
set(ZELTA_FUZZ_TARGET_LIST ${PROJECT_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${ZELTA_FUZZ_TARGET_LIST} "")

# zelta_fuzz_targets(<tool> <name>...): for each name, the target <tool>_<name>_fuzz built from
# <name>_fuzz.cpp in the calling folder against the tool's libraries, added to the list above.
# The code under test gets libFuzzer's coverage instrumentation; only the targets link its main.
# A target's own libFuzzer options, if it needs any, are in <name>.options beside its source.
function(zelta_fuzz_targets tool)
  target_compile_options(${tool}_core PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(${tool}_platform PRIVATE -fsanitize=fuzzer-no-link)
  foreach(name IN LISTS ARGN)
    set(target ${tool}_${name}_fuzz)
    file(APPEND ${ZELTA_FUZZ_TARGET_LIST} "${tool} ${name}\n")
    add_executable(${target} ${name}_fuzz.cpp)
    target_link_libraries(${target} PRIVATE ${tool}_platform zelta_warnings)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/host/tests/support)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
