// The C face of the library: check pointers, call the one global state, and
// let no exception out.
#include "dalvero.h"
#include "wave_library.h"

// Keeps these functions visible to a host that looks them up by name, even when the build hides
// symbols by default.
#define DALVERO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built at the first call, not at load time. The exported functions reach it inside guarded, so a
// constructor that throws also ends as a return value.
kelvane::dalvero::WaveLibrary& library() {
  static kelvane::dalvero::WaveLibrary instance;
  return instance;
}

template <typename F>
int guarded(F&& body, int on_exception) noexcept {
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace

DALVERO_EXPORT int my_init(void) {
  return guarded([] { return library().init(); }, 0);
}

DALVERO_EXPORT int my_play_file_async(const char* path, int /*reserved*/) {
  return guarded(
      [&] {
        // Tested before the library looks at its state, so an empty path gives -2 even while a
        // file is playing.
        if (path == nullptr || *path == '\0') return -2;
        return library().play_file_async(path);
      },
      -2);
}

DALVERO_EXPORT int my_play_state(void) {
  return guarded([] { return library().play_state(); }, 0);
}

DALVERO_EXPORT int my_play_terminate(void) {
  return guarded([] { return library().play_terminate(); }, 0);
}

DALVERO_EXPORT int my_rec_file_async(const char* path, int /*reserved*/) {
  return guarded(
      [&] {
        if (path == nullptr || *path == '\0') return -1;
        return library().rec_file_async(path);
      },
      -1);
}

DALVERO_EXPORT int my_rec_terminate(void) {
  return guarded([] { return library().rec_terminate(); }, 0);
}
