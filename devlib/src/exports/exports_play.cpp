// C exports of playback to the line: a thin shell over the global instance.
#include <cstring>
#include <string_view>

#include "base/text_cut.h"
#include "exports/export_guard.h"
#include "instance/instance.h"
#include "playback/index_files.h"
#include "playback/play_engine.h"
#include "tavolink.h"

using kelvane::tavolink::global_instance;
using kelvane::tavolink::guarded;

namespace {

// Passes playback of files, index lists and buffers to the instance's PlayEngine, which gets the
// handle untested and supplies the result. Buffer playback is split into a start with the format,
// calls that hand over data, and a finish. One call does its own work: it turns a number into a
// list of prompt files that tq_play_indexfiles_async can take.
kelvane::tavolink::PlayEngine& engine() {
  return global_instance().play();
}

}  // namespace

TQ_EXPORT int tq_play_file_async(int handle, const char* path, int option) {
  return guarded([&] { return engine().play_file(handle, path, option); });
}

TQ_EXPORT int tq_play_indexfiles_async(int handle, const tq_index_files* files, int option) {
  return guarded([&] { return engine().play_list(handle, files, option); });
}

TQ_EXPORT int tq_play_terminate(int handle) {
  return guarded([&] { return engine().terminate(handle); });
}

TQ_EXPORT int tq_play_state(int handle) {
  return guarded([&] { return engine().state(handle); });
}

TQ_EXPORT int tq_play_buf_start(int handle, int format) {
  return guarded([&] { return engine().buf_start(handle, format); });
}

TQ_EXPORT int tq_play_buf_async(int handle, const char* data, int length) {
  return guarded([&] { return engine().buf_async(handle, data, length); });
}

TQ_EXPORT int tq_play_buf_sync(int handle, const char* data, int length) {
  return guarded([&] { return engine().buf_sync(handle, data, length); });
}

TQ_EXPORT int tq_play_buf_finish(int handle) {
  return guarded([&] { return engine().buf_finish(handle); });
}

TQ_EXPORT int tq_play_set(int handle, const char** terminate_digits) {
  return guarded([&] { return engine().set_digits(handle, terminate_digits); });
}

TQ_EXPORT int tq_play_set_gain(int handle, float gain_db) {
  return guarded([&] { return engine().set_gain(handle, gain_db); });
}

TQ_EXPORT int tq_play_get_gain(int handle, float* gain_db) {
  return guarded([&] { return engine().get_gain(handle, gain_db); });
}

// Answers -1 without reaching the engine, as do the two voxfile calls below; files are played
// through tq_play_file_async.
TQ_EXPORT int tq_play_file_sync(int /*handle*/, const char* /*path*/, int /*option*/) {
  return -1;
}

TQ_EXPORT int tq_play_voxfile_async(int /*handle*/, const char* /*path*/, int /*option*/) {
  return -1;
}

TQ_EXPORT int tq_play_voxfile_sync(int /*handle*/, const char* /*path*/, int /*option*/) {
  return -1;
}

// Builds the prompt list for a number and plays nothing. A null folder becomes an empty view,
// because a string_view must not be made from a null pointer.
TQ_EXPORT int tq_make_indexfiles_number(const char* number, tq_index_files* files,
                                        const char* folder) {
  return guarded([&] {
    if (number == nullptr || *number == '\0' || files == nullptr) return -1;
    // The limit passed here is what keeps the copy loop inside files->names, which is indexed
    // without another test.
    const auto names = kelvane::tavolink::number_prompt_files(
        number, folder != nullptr ? std::string_view(folder) : std::string_view{},
        TQ_MAX_INDEX_FILES);
    // Cleared only after the names are built, so a refused number or an exception in that step
    // leaves the caller's list as it was. Entries past the last name stay zero.
    std::memset(files, 0, sizeof *files);
    for (std::size_t i = 0; i < names.size(); ++i)
      kelvane::tavolink::copy_text(files->names[i], names[i]);
    // Set after the names are copied. With three names, entries 0 to 2 are filled and count is 3;
    // with no names, count is 0 and the call still returns 0.
    files->count = static_cast<int32_t>(names.size());
    return 0;
  });
}
