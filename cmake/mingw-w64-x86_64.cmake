# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers, the
# POSIX-threads flavour so that std::thread works.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_HOST}-windres)
set(CMAKE_AR ${MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_HOST}-ranlib CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the prefixes given in
# CMAKE_PREFIX_PATH, never from the build machine; its programs still run.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_HOST} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks into those prefixes only.
set(_pkg_config_dirs)
foreach(_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND _pkg_config_dirs ${_prefix}/lib/pkgconfig)
endforeach()
list(APPEND _pkg_config_dirs /usr/${MINGW_HOST}/lib/pkgconfig)
string(REPLACE ";" ":" _pkg_config_dirs "${_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs built here run under Wine.
find_program(WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
