# Warning and sanitizer settings for every target of our own code.
add_library(kq_options INTERFACE)
target_compile_options(kq_options INTERFACE -Wall -Wextra -Werror)
target_include_directories(kq_options INTERFACE ${PROJECT_SOURCE_DIR})

if(KQ_SANITIZE)
  target_compile_options(kq_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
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
