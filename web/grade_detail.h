#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::web {

// One grading criterion of a call, from GradeDetail.dat.
struct GradeDetailRow {
  std::string Criterion;    // Str1
  std::string Description;  // Str2
  int MaxScore = 0;         // Int1
  double Score = 0;         // Float1
  double Grade = 0;         // Float2, in percent
};

// The rows of GradeDetail whose SessionID is `session_id` and whose InfoType
// is 1, by Seq, read from the SQLite file `file` (opened read-only, never
// created); none when it is missing or cannot be read. The caller holds
// WebDbLock.
std::vector<GradeDetailRow> ReadGradeDetail(const std::filesystem::path& file,
                                            std::string_view session_id);

// The table rows of the grade view: one per criterion (number, name and
// description escaped with blanks removed, maximum score, score with one
// decimal, grade with two and "%"), then the summary row captioned
// `summary_caption` with the sums and the overall grade (an empty cell when
// the maximum scores add up to 0). Empty for no rows.
std::string GradeDetailRowsHtml(const std::vector<GradeDetailRow>& rows,
                                std::string_view summary_caption);

}  // namespace kelvane::web
