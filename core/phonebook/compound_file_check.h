#pragma once

#include <filesystem>

namespace kelvane::core {

// Whether `file` is a compound file (OLE2, the container of an .xls) whose
// header and directory can be read safely: the signature and byte order,
// version 3 with 512-byte sectors or version 4 with 4096-byte ones, 64-byte
// mini sectors, every FAT sector that the header and its DIFAT chain list
// inside the file, the directory's sector chain through the FAT inside the
// file and without a loop, and each directory entry's name length at most 64
// bytes and even. FreeXL trusts these fields and reads out of bounds when
// they lie, so a file that fails is never handed to it.
bool IsSoundCompoundFile(const std::filesystem::path& file);

}  // namespace kelvane::core
