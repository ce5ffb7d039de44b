# Cross-building the Windows host on Linux with mingw-w64 (x86-64, posix thread model).
# Use: cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_orvessa_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_orvessa_mingw}-gcc-posix ${_orvessa_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_orvessa_mingw}-g++-posix ${_orvessa_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_orvessa_mingw}-windres windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_orvessa_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libgcc, libstdc++, winpthread) goes into each binary, so the
# program needs no mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests built here run under Wine.
find_program(_orvessa_wine NAMES wine64 wine PATHS /usr/lib/wine)
if(_orvessa_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_orvessa_wine})
endif()
