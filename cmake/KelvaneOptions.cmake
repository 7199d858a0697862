# One interface target carries the language level, warnings and sanitizers for every module.
add_library(kelvane_options INTERFACE)
target_compile_features(kelvane_options INTERFACE cxx_std_20)
target_compile_options(kelvane_options INTERFACE -Wall -Wextra)

set(_kelvane_san "")
if(KELVANE_SANITIZE)
  set(_kelvane_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(KELVANE_TSAN)
  set(_kelvane_san -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(_kelvane_san)
  # Applied globally so that shared libraries and the programs that load them agree.
  add_compile_options(${_kelvane_san})
  add_link_options(${_kelvane_san})
endif()

find_package(Threads REQUIRED)
