# Cross-compiling for 32-bit Windows with the mingw-w64 posix-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KELTO_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${KELTO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELTO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KELTO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KELTO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# What tests/plugin/plugin/check-dll.sh reads the DLL with, and the machine it expects.
set(KELTO_OBJDUMP ${KELTO_TRIPLE}-objdump)
set(KELTO_PE_ARCH i386)
