/*
 * Reads and edits INI text line by line, so that a write leaves untouched lines with their text
 * and place. The read methods look keys up in a cached Document under mutex_ and never go to the
 * disk. Each write becomes a list of Edit records for apply(), which locks the file, parses its
 * present contents, edits that new Document, replaces the file if something changed and then puts
 * the result in the cache. Reads therefore see changes made elsewhere only after reload() or a
 * successful write. The file lock is taken before mutex_.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <optional>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace kelvane::platform {
namespace {

// No '\n' is needed here: parse() splits the text at it, and apply() refuses names that contain
// it.
constexpr std::string_view kBlanks = " \t\v\f\r";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Folds ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// unchanged, so accented letters compare case-sensitively.
char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Strips one matching pair and handles no escapes: "" becomes empty, while a lone quote or a pair
// of different quotes stays. read_string() applies it; set() compares and stores values with their
// quotes.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A process-wide lock per file, so that writers through different objects
// never interleave their read-change-replace steps.
std::shared_ptr<std::mutex> file_lock(const std::filesystem::path& path) {
  std::error_code ec;
  // Resolves links and dots in the part of the path that exists, so that different spellings of
  // one file share a lock even before the file is created.
  std::filesystem::path key =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();

  static std::mutex registry_mutex;
  // Weak pointers let a mutex die with its last user, so the registry itself keeps no lock alive.
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  const std::lock_guard lock(registry_mutex);
  auto& slot = registry[key.string()];
  auto mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
    // Sweeps entries of finished writers. The slot was filled just above, so it is not expired and
    // survives.
    std::erase_if(registry, [](const auto& item) { return item.second.expired(); });
  }
  return mutex;
}

}  // namespace

struct IniFile::Document {
  enum class Kind { Other, Section, Key };
  struct Line {
    std::string text;  // as read (UTF-8), without the line end
    // The file's bytes of a line that no encoding reads faithfully; such a
    // line is written back as it was until a write changes it.
    std::optional<std::string> raw;
    Kind kind = Kind::Other;
    std::string name;           // section or key name, trimmed
    // Offsets rather than a view, because text moves with its Line when the vector grows or
    // erases.
    std::size_t value_pos = 0;  // key lines: the trimmed value
    std::size_t value_len = 0;

    std::string_view value() const { return std::string_view(text).substr(value_pos, value_len); }
  };

  std::vector<Line> lines;
  bool crlf = false;
  bool bom = false;

  // Classifies one line. Without a closing ']' a line that starts with '[' is still tried as a
  // key, so "[a=1" is the key "[a". Only ';' starts a comment: "#a=1" is the key "#a".
  static Line parse_line(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string_view whole = line.text;
    const std::string_view t = trim(whole);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
      const auto close = t.find(']');
      if (close != std::string_view::npos) {
        line.kind = Kind::Section;
        // Text after the ']' is kept in the line but is no part of the name: "[net] ; x" is the
        // section "net".
        line.name = trim(t.substr(1, close - 1));
        return line;
      }
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return line;
    const std::string_view name = trim(t.substr(0, eq));
    if (name.empty()) return line;
    line.kind = Kind::Key;
    line.name = name;
    // t is a view into whole, so the pointer difference is the indentation. For "  a = 5" it is 2
    // and eq is 2, giving eq_pos 4; the value then starts at 6 with length 1.
    const std::size_t eq_pos = static_cast<std::size_t>(t.data() - whole.data()) + eq;
    // Blanks after '=' stay part of the prefix that a new value is written behind.
    const auto start = whole.find_first_not_of(kBlanks, eq_pos + 1);
    // With no value the position is the end of the line, so value() is empty and set() can append
    // right there.
    if (start == std::string_view::npos) {
      line.value_pos = whole.size();
      return line;
    }
    line.value_pos = start;
    line.value_len = trim(whole.substr(start)).size();
    return line;
  }

  // Each line on its own, so that one stray line does not change how the
  // others read: UTF-8 as it stands, anything else as GB18030. A line that
  // GB18030 cannot read either (its bytes became U+FFFD) keeps its bytes.
  static Line decode_line(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return parse_line(std::string(bytes));
    Line line = parse_line(gb18030_to_utf8(bytes));
    if (line.text.find(kReplacement) != std::string::npos) line.raw = std::string(bytes);
    return line;
  }

  static Document parse(std::string_view raw) {
    Document doc;
    // The mark has to go before the first line is parsed, or a '[' behind it would not be at the
    // front. render() puts it back.
    doc.bom = raw.starts_with(kUtf8Bom);
    if (doc.bom) raw.remove_prefix(kUtf8Bom.size());
    std::string_view rest = raw;
    const auto first_end = rest.find('\n');
    // The first line end decides for the whole file: render() writes all lines with that one, so
    // mixed line ends become uniform on a write.
    doc.crlf = first_end != std::string_view::npos && first_end > 0 && rest[first_end - 1] == '\r';
    // A final '\n' adds no empty line: "a\n" gives one line and "a\n\n" gives two. A last line
    // without an end gets one from render().
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      doc.lines.push_back(decode_line(line));
    }
    return doc;
  }

  std::string render() const {
    std::string out(bom ? kUtf8Bom : std::string_view{});
    const std::string_view eol = crlf ? "\r\n" : "\n";
    for (const Line& line : lines) {
      out += line.raw ? *line.raw : line.text;
      out += eol;
    }
    return out;
  }

  // Calls f(index) for every line inside the sections named `section`.
  template <typename F>
  void for_each_in(std::string_view section, F&& f) const {
    // Starts outside, so lines before the first header belong to no section. Sections that repeat
    // a name are visited as if joined; the header itself is not passed on. f returns false to stop
    // the walk.
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::Section) {
        inside = same_name(lines[i].name, section);
      } else if (inside) {
        if (!f(i)) return;
      }
    }
  }

  // The first match wins over later duplicates. The pointer goes into lines and is valid only
  // until lines changes.
  const Line* find(std::string_view section, std::string_view key) const {
    const Line* found = nullptr;
    for_each_in(section, [&](std::size_t i) {
      if (lines[i].kind == Kind::Key && same_name(lines[i].name, key)) found = &lines[i];
      return found == nullptr;
    });
    return found;
  }

  bool set(std::string_view section, std::string_view key, std::string_view value) {
    if (const Line* existing = find(section, key)) {
      // find() gives a const pointer, so its distance from the start is used to reach the same
      // line for writing.
      Line& line = lines[static_cast<std::size_t>(existing - lines.data())];
      // Compares the stored text with its quotes. Returning false lets apply() leave the file
      // alone when nothing differs.
      if (line.value() == value) return false;
      // Keeps everything up to the old value, so "a = 1" set to 2 becomes "a = 2". Parsing again
      // renews the offsets, and the new Line has no raw bytes, so render() writes its text.
      line = parse_line(line.text.substr(0, line.value_pos) + std::string(value));
      return true;
    }
    // A new key goes after the last key of the first section of that name.
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::Section && same_name(lines[i].name, section)) {
        header = i;
        break;
      }
    }
    std::string text = std::string(key) + "=" + std::string(value);
    if (header == lines.size()) {
      // Puts one blank line before the new section unless the file is empty or already ends with
      // one.
      if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(parse_line({}));
      lines.push_back(parse_line(std::string("[").append(section).append("]")));
      lines.push_back(parse_line(std::move(text)));
      return true;
    }
    // With no keys the new line goes right below the header. With the header at 3, keys at 4 and 5
    // and a blank at 6, at becomes 6, so the blank still parts the sections.
    std::size_t at = header + 1;
    for (std::size_t i = header + 1; i < lines.size() && lines[i].kind != Kind::Section; ++i) {
      if (lines[i].kind == Kind::Key) at = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), parse_line(std::move(text)));
    return true;
  }

  // Drops every duplicate too, in all sections of that name. Removing just the first would let
  // find() return the next one.
  bool erase_key(std::string_view section, std::string_view key) {
    std::vector<bool> drop(lines.size(), false);
    bool any = false;
    for_each_in(section, [&](std::size_t i) {
      if (lines[i].kind == Kind::Key && same_name(lines[i].name, key)) drop[i] = any = true;
      return true;
    });
    if (any) remove(drop);
    return any;
  }

  // Drops the headers of that name with everything below them, comments included, up to a header
  // of another name. Blank lines left at the end of the file go as well.
  bool erase_section(std::string_view section) {
    std::vector<bool> drop(lines.size(), false);
    bool inside = false;
    bool any = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::Section) inside = same_name(lines[i].name, section);
      if (inside) drop[i] = any = true;
    }
    if (!any) return false;
    remove(drop);
    while (!lines.empty() && trim(lines.back().text).empty())
      lines.pop_back();
    return true;
  }

  // drop needs one flag per line. The counter is captured by reference so that it keeps counting
  // if the algorithm copies the predicate.
  void remove(const std::vector<bool>& drop) {
    std::size_t i = 0;
    std::erase_if(lines, [&](const Line&) { return drop[i++]; });
  }
};

// One change for apply(). EraseKey leaves value empty, and EraseSection leaves key and value
// empty.
struct IniFile::Edit {
  enum class Op { Set, EraseKey, EraseSection };
  Op op;
  std::string section;
  std::string key;
  std::string value;
};

// doc_ has to exist before reload(), which assigns through it. The error code is dropped here;
// after a failed read the object holds an empty document and exists() is false.
IniFile::IniFile(std::filesystem::path path, unsigned create_mode)
    : path_(std::move(path)), create_mode_(create_mode), doc_(std::make_unique<Document>()) {
  reload();
}

// Defined here because deleting doc_ needs the complete Document type.
IniFile::~IniFile() = default;

bool IniFile::exists() const {
  const std::lock_guard lock(mutex_);
  return exists_;
}

// Reads and parses before taking mutex_, so readers wait only for the swap. Any read error empties
// the document; a missing file is reported as success, with exists_ false.
std::error_code IniFile::reload() {
  std::string raw;
  std::error_code ec = read_whole_file(path_, raw);
  const bool missing = ec == std::errc::no_such_file_or_directory;
  Document doc = Document::parse(ec ? std::string_view{} : std::string_view(raw));
  const std::lock_guard lock(mutex_);
  *doc_ = std::move(doc);
  exists_ = !ec;
  return missing ? std::error_code{} : ec;
}

// Names are trimmed to match the stored ones. def stands in only for a missing key: "a=" gives an
// empty string. The copy is made under the lock, since the view points into doc_.
std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  const std::lock_guard lock(mutex_);
  const Document::Line* line = doc_->find(trim(section), trim(key));
  return std::string(line ? unquote(line->value()) : def);
}

// Lenient: reads leading digits and ignores the rest, so "12abc" gives 12 and "abc" gives 0. Empty
// text gives def, and numbers out of range are clamped.
int IniFile::read_int(std::string_view section, std::string_view key, int def) const {
  const std::string text = read_string(section, key);
  if (text.empty()) return def;
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Stops before value can overflow. The limit is one above INT_MAX so that -2147483648 can
    // still be reached; 99999999999 stops after ten digits and is clamped to INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The whole text has to be a number, or def is returned: "12abc" and out-of-range values give def,
// "0x1F" gives 31 and "-0x10" gives -16.
int IniFile::read_int_strict(std::string_view section, std::string_view key, int def) const {
  const std::string text = read_string(section, key);
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs a digit after the prefix. A bare "0x" is read as decimal, stops at the 'x' and gives
  // def.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // from_chars takes no sign here, so "--1" and "0x-1" stay refused.
  if (s.empty() || s.front() == '-' || s.front() == '+') return def;
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc{} || end != s.data() + s.size()) return def;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return def;
  return static_cast<int>(value);
}

// Goes by number only: any nonzero value is true, and words such as "yes" give def.
bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const {
  return read_int_strict(section, key, def ? 1 : 0) != 0;
}

// Also true for a key with an empty value, for which read_int() returns its default.
bool IniFile::has_key(std::string_view section, std::string_view key) const {
  const std::lock_guard lock(mutex_);
  return doc_->find(trim(section), trim(key)) != nullptr;
}

// Names come in file order, spelled as at their first header; later ones that differ only in ASCII
// case are left out.
std::vector<std::string> IniFile::sections() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& line : doc_->lines) {
    if (line.kind != Document::Kind::Section) continue;
    const bool seen = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return same_name(n, line.name); });
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// Merges all sections of that name and lists a repeated key once, in its first spelling, which is
// the line find() uses.
std::vector<std::string> IniFile::keys(std::string_view section) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  doc_->for_each_in(trim(section), [&](std::size_t i) {
    const auto& line = doc_->lines[i];
    if (line.kind == Document::Kind::Key &&
        std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return same_name(n, line.name); })) {
      names.push_back(line.name);
    }
    return true;
  });
  return names;
}

std::error_code IniFile::write_string(std::string_view section, std::string_view key,
                                      std::string_view value) {
  return apply({Edit{Edit::Op::Set, std::string(section), std::string(key), std::string(value)}});
}

// A number outside int is written in full; read_int() would clamp it and read_int_strict() would
// return its default.
std::error_code IniFile::write_int(std::string_view section, std::string_view key,
                                   long long value) {
  return write_string(section, key, std::to_string(value));
}

std::error_code IniFile::erase_key(std::string_view section, std::string_view key) {
  return apply({Edit{Edit::Op::EraseKey, std::string(section), std::string(key), {}}});
}

std::error_code IniFile::erase_section(std::string_view section) {
  return apply({Edit{Edit::Op::EraseSection, std::string(section), {}, {}}});
}

std::error_code IniFile::write_many(const std::vector<Entry>& entries) {
  return write_many(entries, {});
}

// Sets come before erasures, so a key in both lists ends up erased. All of them go into one
// apply() call and thus at most one file replacement.
std::error_code IniFile::write_many(const std::vector<Entry>& entries,
                                    const std::vector<Entry>& erased) {
  std::vector<Edit> edits;
  edits.reserve(entries.size() + erased.size());
  for (const auto& e : entries)
    edits.push_back(Edit{Edit::Op::Set, e.section, e.key, e.value});
  for (const auto& e : erased)
    edits.push_back(Edit{Edit::Op::EraseKey, e.section, e.key, {}});
  return apply(edits);
}

// Checks the whole list before touching the file, so one bad edit refuses them all.
std::error_code IniFile::apply(const std::vector<Edit>& edits_in) {
  auto breaks_line = [](std::string_view s) {
    // The length is given because the NUL would otherwise end the literal.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  std::vector<Edit> edits = edits_in;
  for (Edit& e : edits) {
    if (breaks_line(e.section) || breaks_line(e.key) || breaks_line(e.value)) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    e.section = trim(e.section);
    e.key = trim(e.key);
    // A ']' would end the header early: "[a]b]" reads back as section "a".
    if (e.section.empty() || e.section.find(']') != std::string::npos) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    // These keys would read back as something else: "a=b" set to 1 becomes key "a" with value
    // "b=1", and a leading ';' makes a comment.
    if (e.op != Edit::Op::EraseSection && (e.key.empty() || e.key.find('=') != std::string::npos ||
                                           e.key.front() == ';' || e.key.front() == '[')) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    // Other bytes would be taken for GB18030 at the next read and come back as different text.
    if (!is_valid_utf8(e.section) || !is_valid_utf8(e.key) || !is_valid_utf8(e.value)) {
      return std::make_error_code(std::errc::illegal_byte_sequence);
    }
  }

  // Declared before the guard, so the mutex outlives its unlocking.
  const auto file_mutex = file_lock(path_);
  const std::lock_guard file_guard(*file_mutex);
  std::string raw;
  // Edits go onto the file as it is now, not onto the cache, which may be stale. A missing file
  // counts as empty; any other error ends here with nothing changed.
  std::error_code ec = read_whole_file(path_, raw);
  if (ec && ec != std::errc::no_such_file_or_directory) return ec;
  bool exists = !ec;
  Document doc = Document::parse(exists ? std::string_view(raw) : std::string_view{});
  bool changed = false;
  for (const Edit& e : edits) {
    switch (e.op) {
      case Edit::Op::Set:
        // The |= evaluates its right side even when changed is already true, so later edits still
        // run.
        changed |= doc.set(e.section, e.key, e.value);
        break;
      case Edit::Op::EraseKey:
        changed |= doc.erase_key(e.section, e.key);
        break;
      case Edit::Op::EraseSection:
        changed |= doc.erase_section(e.section);
        break;
    }
  }
  if (changed) {
    // A failed write returns before the swap, so the cache keeps its earlier contents.
    if (auto err = write_file_atomically(path_, doc.render(), create_mode_)) return err;
    exists = true;
  }
  // Runs without changes too, which refreshes the cache. Readers are held up only for this swap,
  // not for the file access.
  const std::lock_guard lock(mutex_);
  *doc_ = std::move(doc);
  exists_ = exists;
  return {};
}

}  // namespace kelvane::platform
