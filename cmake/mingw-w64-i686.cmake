# Cross-compiling for 32-bit Windows with the mingw-w64 posix-thread compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KELTO_TRIPLE i686-w64-mingw32)
set(KELTO_PE_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
