/*
 * Reads the grading rows of one session from an SQLite file and turns them into the table rows of
 * an HTML page. ReadGradeDetail maps result columns by position onto GradeDetailRow, going through
 * NumberAt and TextAt so that an unexpected stored type becomes 0 or empty text.
 * GradeDetailRowsHtml works from that vector alone, without the database, and adds up the totals
 * while it writes the cells.
 */
#include "web/grade_detail.h"

#include <charconv>
#include <exception>
#include <system_error>

#include <soci/soci.h>

#include "core/config/time_texts.h"
#include "core/db/sqlite_file.h"
#include "web/html_escape.h"

namespace kelvane::web {
namespace {

// A column of any stored type as a number (0 for NULL or a text that is
// not one).
double NumberAt(const soci::row& row, std::size_t column) {
  if (row.get_indicator(column) == soci::i_null) return 0;
  // SOCI can throw when a column is fetched as a type it does not have, so each stored type is
  // fetched as itself and converted afterwards.
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(column);
    case soci::dt_integer:
      return row.get<int>(column);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(column));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(column));
    case soci::dt_string: {
      const std::string text = row.get<std::string>(column);
      const std::string_view value = core::TrimText(text);
      double number = 0;
      // from_chars accepts no leading blanks, hence the trim. It leaves `number` at 0 when the
      // text starts with no number and stops at the first character that does not fit, so "85.5%"
      // gives 85.5.
      std::from_chars(value.data(), value.data() + value.size(), number);
      return number;
    }
    default:
      return 0;
  }
}

std::string TextAt(const soci::row& row, std::size_t column) {
  if (row.get_indicator(column) == soci::i_null) return {};
  if (row.get_properties(column).get_data_type() != soci::dt_string) return {};
  return row.get<std::string>(column);
}

// `value` in fixed notation with `decimals` decimals, whatever the locale.
std::string Fixed(double value, int decimals) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // The conversion fails only when the text does not fit the buffer, as for 1e70 with its 71
  // digits.
  if (error != std::errc{}) return "0";
  return std::string(text, end);
}

// Both arguments go into the page as they are, so a caller must escape stored or configured text
// first.
std::string Cell(std::string_view attributes, std::string_view value) {
  std::string cell = "<td";
  if (!attributes.empty()) cell.append(" ").append(attributes);
  return cell.append(">").append(value).append("</td>");
}

}  // namespace

std::vector<GradeDetailRow> ReadGradeDetail(const std::filesystem::path& file,
                                            std::string_view session_id) {
  std::vector<GradeDetailRow> rows;
  const auto db = core::OpenSqliteFile(file, nullptr, true);
  if (!db) return rows;
  try {
    // soci::use keeps a reference, so the ID needs a named string that outlives the loop over the
    // rowset.
    std::string seq(session_id);
    soci::rowset<soci::row> found =
        (db->prepare << "select Str1, Str2, Int1, Float1, Float2 from GradeDetail "
                        "where SessionID = :seq and InfoType = 1 order by Seq",
         soci::use(seq, "seq"));
    for (const soci::row& row : found) {
      GradeDetailRow r;
      // The positions follow the select list above; change the two together.
      r.Criterion = TextAt(row, 0);
      r.Description = TextAt(row, 1);
      r.MaxScore = static_cast<int>(NumberAt(row, 2));
      r.Score = NumberAt(row, 3);
      r.Grade = NumberAt(row, 4);
      rows.push_back(std::move(r));
    }
  } catch (const std::exception&) {
    // A failure keeps the rows read so far.
  }
  return rows;
}

std::string GradeDetailRowsHtml(const std::vector<GradeDetailRow>& rows,
                                std::string_view summary_caption) {
  if (rows.empty()) return {};
  std::string html;
  long long max_sum = 0;
  double score_sum = 0;
  int number = 0;
  for (const GradeDetailRow& row : rows) {
    html += "<tr>";
    html += Cell("align=center", std::to_string(++number));
    html += Cell("", HtmlEscape(core::TrimText(row.Criterion)));
    html += Cell("", HtmlEscape(core::TrimText(row.Description)));
    html += Cell("align=right", std::to_string(row.MaxScore));
    html += Cell("align=right", Fixed(row.Score, 1));
    html += Cell("align=right", Fixed(row.Grade, 2) + "%");
    html += "</tr>";
    max_sum += row.MaxScore;
    // The unrounded scores are added, so two scores of 0.26 show as 0.3 each but total 0.5.
    score_sum += row.Score;
  }
  html += "<tr>";
  html += Cell("colspan=3 align=right", HtmlEscape(summary_caption));
  html += Cell("align=right", std::to_string(max_sum));
  html += Cell("align=right", Fixed(score_sum, 1));
  // The overall grade comes from the sums, not from the mean of the grades: 8 of 10 and 15 of 40
  // give 2300 / 50 = 46.00%, where the mean of 80 and 37.5 would be 58.75.
  html += Cell("align=right", max_sum == 0
                                  ? std::string()
                                  : Fixed(score_sum * 100 / static_cast<double>(max_sum), 2) + "%");
  html += "</tr>";
  return html;
}

}  // namespace kelvane::web
