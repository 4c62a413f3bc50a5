# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX threads, so std::thread and
# friends work). Libraries are looked for only in the compiler's own root and in the folders named
# by GLIMMERWICK_WINDOWS_PREFIX (a list), never among the build machine's Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLIMMERWICK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIMMERWICK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIMMERWICK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIMMERWICK_MINGW}-windres)

# Passed down to try_compile projects, which otherwise lose the extra root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLIMMERWICK_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${GLIMMERWICK_WINDOWS_PREFIX} /usr/${GLIMMERWICK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must read the Windows libraries' files only, and list what static ones need after them.
if(GLIMMERWICK_WINDOWS_PREFIX)
  list(GET GLIMMERWICK_WINDOWS_PREFIX 0 _glimmerwick_prefix)
  set(ENV{PKG_CONFIG_LIBDIR} "${_glimmerwick_prefix}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
