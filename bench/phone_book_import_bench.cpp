// Phone-book import of a large worksheet: the time to read it, the time of
// the whole import (read, rules and one transaction into a new
// PhoneBook.dat) and the peak memory, for .xlsx and .csv. Each import runs in
// a child process of its own, so that its peak resident size is its own.
//
//   phone_book_import_bench [rows=100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/phonebook/contact_import.h"
#include "core/phonebook/sheet_file.h"
#include "sheet_files.h"
#include "temp_folder.h"

namespace {

namespace core = kelvane::core;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `work` in a child process; its peak resident size in MB, or -1.
double InChild(const std::function<int()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  kelvane::test_support::TempFolder folder("phone_book_bench");
  const std::filesystem::path xlsx = folder / "contacts.xlsx";
  const std::filesystem::path csv = folder / "contacts.csv";
  // Made in a child, so that the imports start from a small process.
  const double made_mb = InChild([&] {
    std::vector<core::testing::SheetCells> cells;
    cells.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
      cells.push_back({"Contact " + std::to_string(i), std::to_string(13800000000LL + i),
                       i % 3 == 0 ? std::to_string(2000000 + i) : std::string(),
                       i % 5 == 0 ? "a note on contact " + std::to_string(i) : std::string()});
    core::testing::WriteXlsx(xlsx, cells);
    core::testing::WriteCsv(csv, cells);
    return 0;
  });
  if (made_mb < 0) {
    std::fprintf(stderr, "cannot make the files\n");
    return 1;
  }
  std::printf("%d rows: .xlsx %.1f MB, .csv %.1f MB on disk\n", rows,
              std::filesystem::file_size(xlsx) / 1048576.0,
              std::filesystem::file_size(csv) / 1048576.0);
  std::printf("%-6s %10s %12s %14s %10s\n", "file", "read s", "import s", "contacts", "peak MB");
  for (const std::filesystem::path& file : {xlsx, csv}) {
    const std::string name = file.extension().string();
    const double peak = InChild([&] {
      auto start = Clock::now();
      const core::SheetRead read = core::ReadFirstSheet(file);
      const double read_s = SecondsSince(start);
      if (!read.ok()) return 1;
      start = Clock::now();
      const core::ImportOutcome outcome =
          core::ImportContactsFile(file, folder / ("PhoneBook" + name + ".dat"));
      const double import_s = SecondsSince(start);
      if (outcome.status != core::ImportOutcome::Status::kDone) return 1;
      std::printf("%-6s %10.3f %12.3f %14zu", name.c_str(), read_s, import_s, outcome.imported);
      std::fflush(stdout);
      return 0;
    });
    std::printf(" %10.1f\n", peak);
  }
  return 0;
}
