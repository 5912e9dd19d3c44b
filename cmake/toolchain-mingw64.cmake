# Cross-builds for 64-bit Windows with Debian's MinGW-w64. The posix thread model, because the
# win32 one has no std::thread; everything linked statically, so the programs run on a bare
# Windows (and under Wine) without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian's MinGW zlib also has an import library; the programs take the static one.
set(ZLIB_USE_STATIC_LIBS ON)

# The test programs run under Wine here, through a wrapper that gives a program that dies as it
# starts another go.
find_program(VELLORAN_WINE NAMES wine wine64)
if(VELLORAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;${VELLORAN_WINE}")
endif()
