/*
 * Serves the pictures and style sheets built into the program, found by exact request path. The
 * first request joins the list of names with the embedded bytes into one table, and later requests
 * only search it.
 */
#include "web/static_resources.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include "web/embedded_file.h"

namespace kelvane::web {

namespace {

struct ResourceName {
  std::string_view path;
  std::string_view file;
  std::string_view content_type;
};

// The count is written out: a new row needs it raised by one, and too many rows do not compile.
constexpr std::array<ResourceName, 20> kResources = {{
    {"/callin.gif", "callin.gif", "image/gif"},
    {"/callout.gif", "callout.gif", "image/gif"},
    {"/callnoanswer.gif", "callnoanswer.gif", "image/gif"},
    {"/unknowdirection.gif", "unknowdirection.gif", "image/gif"},
    {"/offhook_in.gif", "offhook_in.gif", "image/gif"},
    {"/offhook_out.gif", "offhook_out.gif", "image/gif"},
    {"/onhook.gif", "onhook.gif", "image/gif"},
    {"/ringing.gif", "ringing.gif", "image/gif"},
    {"/offline.gif", "offline.gif", "image/gif"},
    {"/chanpic0.bmp", "chanpic0.bmp", "image/bmp"},
    {"/chanpic1.bmp", "chanpic1.bmp", "image/bmp"},
    {"/chanpic2.bmp", "chanpic2.bmp", "image/bmp"},
    {"/chanpic3.bmp", "chanpic3.bmp", "image/bmp"},
    {"/chanpic4.bmp", "chanpic4.bmp", "image/bmp"},
    {"/chanpic5.bmp", "chanpic5.bmp", "image/bmp"},
    {"/chanpic6.bmp", "chanpic6.bmp", "image/bmp"},
    {"/chanpic7.bmp", "chanpic7.bmp", "image/bmp"},
    {"/print.css", "print.css", "text/css"},
    {"/print_index.css", "print_index.css", "text/css"},
    {"/index.jpg", "index.jpg", "image/jpeg"},
}};

// Returns a view of the embedded data, not a copy, so the table does not own the bytes.
std::span<const unsigned char> EmbeddedBytes(std::string_view name) {
  for (std::size_t i = 0; i < kStaticFilesCount; ++i) {
    if (kStaticFiles[i].name == name) return kStaticFiles[i].bytes;
  }
  // Every resource is listed in web/CMakeLists.txt; a miss is a build mistake.
  throw std::logic_error("static resource missing from the build");
}

std::array<StaticResource, kResources.size()> MakeTable() {
  std::array<StaticResource, kResources.size()> table;
  for (std::size_t i = 0; i < kResources.size(); ++i) {
    // The order is that of StaticResource; path and content type are both string views, so a swap
    // would compile unnoticed.
    table[i] = {kResources[i].path, kResources[i].content_type, EmbeddedBytes(kResources[i].file)};
  }
  return table;
}

}  // namespace

const StaticResource* FindStaticResource(std::string_view path) {
  // Built once, even when several threads ask first; if MakeTable throws, the next call tries
  // again.
  static const std::array<StaticResource, kResources.size()> table = MakeTable();
  for (const StaticResource& resource : table) {
    // The pointer stays valid between requests, as the table is static and is not changed after it
    // is built.
    if (resource.path == path) return &resource;
  }
  return nullptr;
}

}  // namespace kelvane::web
