# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix-thread
# compiler tools/wincheck uses). VEXO_WIN_PREFIX is the stack tools/windows
# builds; only it is searched for libraries and headers, never the build
# machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VEXO_WIN_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXO_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXO_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXO_WIN_HOST}-windres)
set(CMAKE_AR ${VEXO_WIN_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VEXO_WIN_HOST}-ranlib CACHE FILEPATH "")

if(NOT VEXO_WIN_PREFIX AND DEFINED ENV{VEXO_WIN_PREFIX})
  set(VEXO_WIN_PREFIX $ENV{VEXO_WIN_PREFIX})
endif()
# Try-compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXO_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${VEXO_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${VEXO_WIN_PREFIX}/lib/pkgconfig:${VEXO_WIN_PREFIX}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# GCC keeps the stack 16-byte aligned on Windows, so AVX spills of 32-byte
# values may land unaligned: the assembler turns aligned moves into unaligned
# ones (OpenCV's and Tesseract's AVX2 paths run on any machine).
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
