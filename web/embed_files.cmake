# Writes OUTPUT, a C++ source that defines the byte arrays of FILES (paths
# relative to SOURCE_DIR, separated by commas) as kelvane::web::<NAME>[] with their names, so that
# the library carries its templates and pictures.
#   cmake -DSOURCE_DIR=... -DFILES=a,b -DNAME=... -DOUTPUT=... -P embed_files.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${SOURCE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n" bytes "${bytes}")
  get_filename_component(base "${file}" NAME)
  string(APPEND arrays "const unsigned char kFile${index}[${size} + 1] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${base}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from web/ by embed_files.cmake; do not edit.
#include \"web/embedded_file.h\"

namespace kelvane::web {
namespace {
${arrays}}  // namespace

extern const EmbeddedFile ${NAME}[] = {
${entries}};
extern const std::size_t ${NAME}Count = ${index};

}  // namespace kelvane::web
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
