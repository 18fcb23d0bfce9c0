# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model). Programs built
# with it run here under Wine: the build-time generators and the Windows tests.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KQ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KQ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime is linked in, so the programs need no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The packages of the build machine that the cross build can use as they are (header-only ones,
# GoogleTest from its sources); see win/cross-packages.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/../win/cross-packages)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/../win/cross-packages)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/../win/cross-packages)

# Programs of this build run on the build machine under Wine, in a Wine prefix of the build tree
# unless WINEPREFIX says otherwise: the generators of the build (the carried firmware image, the
# resource string tables) and the tests.
if(DEFINED ENV{WINEPREFIX})
  set(KQ_WINE_PREFIX $ENV{WINEPREFIX})
else()
  set(KQ_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${KQ_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
# Listing the tests under Wine at build time would slow every build; CTest lists them when run.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
