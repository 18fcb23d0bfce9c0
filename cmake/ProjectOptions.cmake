# Warning and sanitizer settings for every target of our own code.
add_library(kq_options INTERFACE)
target_compile_options(kq_options INTERFACE -Wall -Wextra -Werror)
target_include_directories(kq_options INTERFACE ${PROJECT_SOURCE_DIR})
# GCC 12 at -O3 raises false alarms inside its own std::string code: overlapping copies in
# concatenation (GCC bug 105329) and members of strings in aggregates "maybe uninitialized".
# They would fail every Release build; the other configurations keep both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kq_options
                         INTERFACE $<$<CONFIG:Release>:-Wno-restrict -Wno-maybe-uninitialized>)
endif()

if(KQ_SANITIZE)
  target_compile_options(kq_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kq_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzzing configuration: coverage feedback for libFuzzer and both sanitizers on every target
# of our own code. Only the fuzz programs link the fuzzer's own main (fuzz/CMakeLists.txt); the
# rest links the sanitizer runtimes alone, so tests still run here.
if(KQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KQ_FUZZ needs clang++ (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  target_compile_options(kq_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(kq_options INTERFACE -fsanitize=address,undefined)
endif()

# kq_add_library(name [DEPS ...]): a static library of every .cpp in the calling folder.
function(kq_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC kq_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kq_options ${ARG_DEPS})
  endif()
endfunction()
