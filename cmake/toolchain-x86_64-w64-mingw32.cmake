# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# which GoogleTest needs for std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DV_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${DV_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DV_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${DV_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
