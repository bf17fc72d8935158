# Cross-compiling for 64-bit Windows with the mingw-w64 posix-thread compilers.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELTO_TRIPLE x86_64-w64-mingw32)
set(KELTO_PE_ARCH x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
