# What both mingw-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR, KELTO_TRIPLE and
# KELTO_PE_ARCH (the machine tests/plugin/plugin/check-dll.sh expects) first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${KELTO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELTO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KELTO_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KELTO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(KELTO_OBJDUMP ${KELTO_TRIPLE}-objdump)
