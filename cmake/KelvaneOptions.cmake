# One interface target carries the language level, warnings and sanitizers for every module.
add_library(kelvane_options INTERFACE)
target_compile_features(kelvane_options INTERFACE cxx_std_20)
target_compile_options(kelvane_options INTERFACE -Wall -Wextra)

if(KELVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELVANE_FUZZ needs clang (libFuzzer)")
  endif()
  # A fuzz build is a sanitizer build, with the same per-module exceptions.
  set(KELVANE_SANITIZE ON)
endif()

set(_kelvane_san "")
if(KELVANE_SANITIZE)
  set(_kelvane_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(KELVANE_TSAN)
  set(_kelvane_san -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(KELVANE_FUZZ)
  # Every module carries libFuzzer's coverage counters, so the fuzzer sees the
  # branches inside the parsers; only the fuzz targets link libFuzzer itself.
  list(APPEND _kelvane_san -fsanitize=fuzzer-no-link)
endif()
if(_kelvane_san)
  # Applied globally so that shared libraries and the programs that load them agree.
  add_compile_options(${_kelvane_san})
  add_link_options(${_kelvane_san})
endif()

# The shared libraries refuse undefined symbols at link time, except where
# clang's sanitizers leave their runtime to the program that loads them.
set(KELVANE_SHARED_NO_UNDEFINED -Wl,--no-undefined)
if(_kelvane_san AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KELVANE_SHARED_NO_UNDEFINED "")
endif()

find_package(Threads REQUIRED)
