// The message catalogue: the packed, compressed translation tables of the 21 interface languages, their
// unpacking against the shared key list, and the five translation calls that every visible text goes
// through (`t`, `fmt`, `trn`, `tr_id`, `tr_ctx`).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui::i18n {

// Unpacked streams beyond this many bytes are refused, so damaged data cannot exhaust memory.
inline constexpr std::size_t MAX_TEXT = 16'777'216;

// Raw-deflate decoding (no zlib or gzip wrapper) of an embedded stream into UTF-8 text.
std::expected<std::string, std::string> inflate(std::span<const std::uint8_t> bytes);

// Turns an inflated packed catalogue into catalogue text, resolving its key references against the key
// list's lines. The error is "packed line {}: bad key reference" or "over 16777216 bytes".
std::expected<std::string, std::string> unpack(std::string_view packed, std::span<const std::string_view> key_lines);

namespace catalog {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
using FormsMap = std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>>;

// Replaces \n, \t and \\ inside one field; any other backslash stays as written.
std::string unescape(std::string_view field);

// One language's translations, built once from its catalogue text and never changed afterwards.
class Catalog {
 public:
  // Builds the maps from catalogue text: lines of context TAB source TAB translation; comments ("#"),
  // blank and malformed lines are skipped; a later line under the same key wins.
  static Catalog parse(std::string_view text);

  std::optional<std::string_view> plain(std::string_view source) const;
  std::optional<std::string_view> context(std::string_view ctx, std::string_view source) const;
  std::optional<std::string_view> id(std::string_view command_id) const;
  // Form min(index, k - 1) of the k forms of "singular|plural".
  std::optional<std::string_view> plural(std::string_view singular, std::string_view plural,
                                         std::size_t index) const;

  bool empty() const { return plain_.empty() && context_.empty() && id_.empty() && plural_.empty(); }

 private:
  TextMap plain_;
  TextMap context_;  // context U+0001 source
  TextMap id_;
  FormsMap plural_;
};

}  // namespace catalog

// ---- Languages ----

using PluralRule = std::size_t (*)(std::uint64_t n);

std::size_t plural_none(std::uint64_t n);
std::size_t plural_one_other(std::uint64_t n);
std::size_t plural_fr(std::uint64_t n);
std::size_t plural_cs(std::uint64_t n);
std::size_t plural_polish(std::uint64_t n);
std::size_t plural_russian(std::uint64_t n);

// One interface language: a static row of the language table.
struct LangInfo {
  std::string_view code;
  std::string_view native_name;
  std::span<const std::uint8_t> compressed;
  PluralRule plural;
  bool translated;  // false for English only

  // The unpacked catalogue text; empty when the row has no bytes or unpacking failed (logged once).
  const std::string& text() const;
  // The parsed catalogue, built on first use by one thread while racing threads wait.
  const catalog::Catalog& catalog() const;
};

inline constexpr std::size_t LANGUAGE_COUNT = 21;
// The 21 rows; row 0, English, is the fallback of every lookup.
const std::array<LangInfo, LANGUAGE_COUNT>& languages();

// A handle of one row, copied freely; equal when the codes are equal.
class Lang {
 public:
  Lang() : row_(&languages()[0]) {}
  explicit Lang(const LangInfo& row) : row_(&row) {}
  const LangInfo& info() const { return *row_; }
  const LangInfo* operator->() const { return row_; }
  std::string_view code() const { return row_->code; }
  friend bool operator==(const Lang& a, const Lang& b) { return a.code() == b.code(); }

  // The language for the preference "interface.language" ("auto" or a code); the preferred tags decide
  // "auto" and anything unrecognised, English when none matches.
  static Lang from_pref(std::string_view pref);
  static Lang from_pref(std::string_view pref, std::span<const std::string> preferred_tags);

 private:
  const LangInfo* row_;
};

// The calling thread's current language; every thread starts in English.
Lang current();
void set_current(Lang lang);

// Whether some row's code is exactly `code`.
bool is_known_code(std::string_view code);
// Matches one language tag ("de_DE.UTF-8", "zh-Hant-TW", "sr@latin") against the table.
std::optional<Lang> lang_from_tag(std::string_view tag);

// The errors logged while catalogues were unpacked ("translation catalog {}: {}; showing English"),
// for the application's logger to pick up.
std::vector<std::string> take_log();

// ---- Translation calls, in the calling thread's current language ----

// The translation, else the English catalogue's wording, else the text itself; allocates nothing.
std::string_view t(std::string_view text);
// Replaces every "{name}" of each pair in turn.
std::string fmt(std::string_view templ, std::span<const std::pair<std::string_view, std::string_view>> pairs);
std::string fmt(std::string_view templ, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
// The count-dependent form with "{n}" filled in.
std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural);
std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural, Lang lang);
// A command's label by its id, else `t` of the English label.
std::string_view tr_id(std::string_view id, std::string_view text);
// A text translated for one place, else `t` of it.
std::string_view tr_ctx(std::string_view context, std::string_view text);

// ---- Direction and system language ----

enum class Dir : std::uint8_t { Ltr, Rtl };

Dir dir_for_code(std::string_view code);
// KELVANOR_UI_DIRECTION ("rtl" or "ltr"), read once per process.
std::optional<Dir> direction_override();
// The override, else the direction of the calling thread's language.
Dir interface_direction();

namespace system {
// At most the first 64 tags; each kept only when it is at most 128 bytes, not blank, and made of ASCII
// letters, digits and "-_.@" once trimmed.
std::vector<std::string> bounded_tags(std::span<const std::string> tags);
// KELVANOR_LOCALE when set and not blank, else the system's preferred languages.
std::vector<std::string> detect_system_tags();
// detect_system_tags, computed once per process.
const std::vector<std::string>& system_tags();
}  // namespace system

// What the frame keeps of the language last synchronised (a temporary GUI value in the running program).
struct LanguageSync {
  std::optional<Lang> last;
};
// Makes the preferred language current on the calling thread; true when it differs from the language
// last synchronised, that is when the interface fonts must be installed again.
bool sync_language(LanguageSync& memory, std::string_view pref);

}  // namespace ui::i18n
