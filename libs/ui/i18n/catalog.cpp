#include "ui/i18n/catalog.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <libdeflate.h>

#include "base/utf8.h"
#include "ui/i18n/embedded.h"

namespace ui::i18n {

namespace {

constexpr char kCtxSep = '\x01';

std::vector<std::string_view> split_lf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}
void log_error(std::string line) {
  std::lock_guard lock(log_mutex());
  log_lines().push_back(std::move(line));
}

// The key list, inflated once per process; its error is kept and never retried.
const std::expected<std::string, std::string>& key_text() {
  static const std::expected<std::string, std::string> text = inflate(embedded::keys());
  return text;
}
const std::vector<std::string_view>& key_lines() {
  static const std::vector<std::string_view> lines =
      key_text() ? split_lf(*key_text()) : std::vector<std::string_view>{};
  return lines;
}

}  // namespace

std::expected<std::string, std::string> inflate(std::span<const std::uint8_t> bytes) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d) return std::unexpected(std::string("out of memory"));
  // The output grows by doubling up to one byte past the limit, so that a stream that inflates to
  // exactly the limit is told apart from one that goes beyond it.
  constexpr std::size_t cap = MAX_TEXT + 1;
  std::size_t size = std::min<std::size_t>(cap, std::max<std::size_t>(4096, bytes.size() * 4));
  std::string out;
  for (;;) {
    out.resize(size);
    std::size_t got = 0;
    auto r = libdeflate_deflate_decompress(d.get(), bytes.data(), bytes.size(), out.data(), out.size(), &got);
    if (r == LIBDEFLATE_SUCCESS) {
      if (got > MAX_TEXT) return std::unexpected(fmt::format("over {} bytes", MAX_TEXT));
      out.resize(got);
      break;
    }
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
      if (size == cap) return std::unexpected(fmt::format("over {} bytes", MAX_TEXT));
      size = std::min(cap, size * 2);
      continue;
    }
    return std::unexpected(std::string("invalid deflate data"));
  }
  if (!base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size())))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return out;
}

std::expected<std::string, std::string> unpack(std::string_view packed,
                                               std::span<const std::string_view> keys) {
  std::string out;
  out.reserve(std::min(packed.size() * 2, MAX_TEXT));
  std::int64_t running = 0;
  const auto key_count = static_cast<std::int64_t>(keys.size());
  std::size_t number = 0;
  auto bad = [&] { return std::unexpected(fmt::format("packed line {}: bad key reference", number)); };
  for (std::string_view piece : split_lf(packed)) {
    ++number;
    if (number > 1) out += '\n';
    if (piece.empty()) continue;
    const char marker = piece.front();
    std::string_view rest = piece.substr(1);
    std::int64_t index = 0;
    if (marker == '\x01') {
      index = running;
    } else if (marker == '\x02') {
      std::size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return bad();
      std::string_view digits = rest.substr(0, tab);
      bool negative = false;
      if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return bad();
      std::uint64_t magnitude = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX);
      if (ec != std::errc() || end != digits.data() + digits.size() || magnitude > limit + (negative ? 1 : 0))
        return bad();
      std::int64_t offset = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
      if (__builtin_add_overflow(running, offset, &index)) return bad();
      rest = rest.substr(tab + 1);
    } else if (marker == '\x03') {
      out += rest;
      continue;
    } else {
      out += piece;
      continue;
    }
    if (index < 0 || index >= key_count) return bad();
    out += keys[static_cast<std::size_t>(index)];
    out += '\t';
    out += rest;
    running = index + 1;
    if (out.size() > MAX_TEXT) return std::unexpected(fmt::format("over {} bytes", MAX_TEXT));
  }
  return out;
}

namespace catalog {

std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      char n = field[i + 1];
      if (n == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (n == 't') {
        out += '\t';
        ++i;
        continue;
      }
      if (n == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

Catalog Catalog::parse(std::string_view text) {
  Catalog c;
  for (std::string_view line : split_lf(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trim(line).empty() || line.front() == '#') continue;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty()) continue;
    std::string ctx = unescape(fields[0]);
    std::string source = unescape(fields[1]);
    std::string translation = unescape(fields[2]);
    if (ctx.empty()) {
      c.plain_.insert_or_assign(std::move(source), std::move(translation));
    } else if (ctx == "@id") {
      c.id_.insert_or_assign(std::move(source), std::move(translation));
    } else if (ctx == "@plural") {
      std::vector<std::string> forms;
      std::size_t from = 0;
      for (;;) {
        std::size_t bar = translation.find('|', from);
        forms.push_back(translation.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      c.plural_.insert_or_assign(std::move(source), std::move(forms));
    } else {
      std::string key = std::move(ctx);
      key += kCtxSep;
      key += source;
      c.context_.insert_or_assign(std::move(key), std::move(translation));
    }
  }
  return c;
}

namespace {
std::optional<std::string_view> find(const TextMap& m, std::string_view key) {
  if (m.empty()) return std::nullopt;
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  return std::string_view(it->second);
}
}  // namespace

std::optional<std::string_view> Catalog::plain(std::string_view source) const { return find(plain_, source); }
std::optional<std::string_view> Catalog::id(std::string_view command_id) const { return find(id_, command_id); }

std::optional<std::string_view> Catalog::context(std::string_view ctx, std::string_view source) const {
  if (context_.empty()) return std::nullopt;
  std::string key;
  key.reserve(ctx.size() + 1 + source.size());
  key += ctx;
  key += kCtxSep;
  key += source;
  return find(context_, key);
}

std::optional<std::string_view> Catalog::plural(std::string_view singular, std::string_view plural,
                                                std::size_t index) const {
  if (plural_.empty()) return std::nullopt;
  std::string key;
  key.reserve(singular.size() + 1 + plural.size());
  key += singular;
  key += '|';
  key += plural;
  auto it = plural_.find(key);
  if (it == plural_.end() || it->second.empty()) return std::nullopt;
  return std::string_view(it->second[std::min(index, it->second.size() - 1)]);
}

}  // namespace catalog

// ---- Plural rules ----

std::size_t plural_none(std::uint64_t) { return 0; }
std::size_t plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }
std::size_t plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }
std::size_t plural_cs(std::uint64_t n) {
  if (n == 1) return 0;
  if (n >= 2 && n <= 4) return 1;
  return 2;
}
std::size_t plural_polish(std::uint64_t n) {
  if (n == 1) return 0;
  if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14)) return 1;
  return 2;
}
std::size_t plural_russian(std::uint64_t n) {
  if (n % 10 == 1 && n % 100 != 11) return 0;
  if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14)) return 1;
  return 2;
}

// ---- The language table ----

const std::array<LangInfo, LANGUAGE_COUNT>& languages() {
  static const std::array<LangInfo, LANGUAGE_COUNT> rows = {{
      {"en", "English", embedded::en(), plural_one_other, false},
      {"ja", "日本語", {}, plural_none, true},
      {"zh-hans", "简体中文", {}, plural_none, true},
      {"zh-hant", "繁體中文", {}, plural_none, true},
      {"es", "Español", {}, plural_one_other, true},
      {"ru", "Русский", {}, plural_russian, true},
      {"uk", "Українська", {}, plural_russian, true},
      {"sr", "Srpski", {}, plural_russian, true},
      {"cs", "Čeština", {}, plural_cs, true},
      {"fr", "Français", {}, plural_fr, true},
      {"id", "Bahasa Indonesia", {}, plural_none, true},
      {"ko", "한국어", {}, plural_none, true},
      {"pl", "Polski", {}, plural_polish, true},
      {"de", "Deutsch", {}, plural_one_other, true},
      {"pt-br", "Português (Brasil)", {}, plural_fr, true},
      {"el", "Ελληνικά", {}, plural_one_other, true},
      {"nl", "Nederlands", {}, plural_one_other, true},
      {"it", "Italiano", {}, plural_one_other, true},
      {"hu", "Magyar", {}, plural_none, true},
      {"tr", "Türkçe", {}, plural_none, true},
      {"vi", "Tiếng Việt", {}, plural_none, true},
  }};
  return rows;
}

namespace {

std::size_t row_index(const LangInfo& row) { return static_cast<std::size_t>(&row - languages().data()); }

struct RowCache {
  std::once_flag text_once;
  std::string text;
  std::once_flag catalog_once;
  catalog::Catalog catalog;
};

RowCache& cache(const LangInfo& row) {
  static std::array<RowCache, LANGUAGE_COUNT> caches;
  return caches[row_index(row)];
}

std::expected<std::string, std::string> unpack_row(const LangInfo& row) {
  if (!key_text()) return std::unexpected(fmt::format("catalog keys: {}", key_text().error()));
  auto packed = inflate(row.compressed);
  if (!packed) return std::unexpected(packed.error());
  return unpack(*packed, key_lines());
}

thread_local const LangInfo* tl_current = nullptr;

}  // namespace

const std::string& LangInfo::text() const {
  RowCache& c = cache(*this);
  std::call_once(c.text_once, [&] {
    if (compressed.empty()) return;
    auto text = unpack_row(*this);
    if (text)
      c.text = std::move(*text);
    else
      log_error(fmt::format("translation catalog {}: {}; showing English", code, text.error()));
  });
  return c.text;
}

const catalog::Catalog& LangInfo::catalog() const {
  RowCache& c = cache(*this);
  std::call_once(c.catalog_once, [&] { c.catalog = catalog::Catalog::parse(text()); });
  return c.catalog;
}

std::vector<std::string> take_log() {
  std::lock_guard lock(log_mutex());
  return std::exchange(log_lines(), {});
}

Lang current() { return tl_current ? Lang(*tl_current) : Lang(); }
void set_current(Lang lang) { tl_current = &lang.info(); }

bool is_known_code(std::string_view code) {
  return std::any_of(languages().begin(), languages().end(), [&](const LangInfo& r) { return r.code == code; });
}

std::optional<Lang> lang_from_tag(std::string_view tag) {
  tag = tag.substr(0, std::min(tag.find('.'), tag.find('@')));
  std::string norm;
  for (char c : tag) norm += c == '_' ? '-' : lower(c);
  if (norm.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  std::string_view rest = norm;
  while (!rest.empty()) {
    std::size_t dash = rest.find('-');
    std::string_view part = rest.substr(0, dash);
    if (!part.empty()) parts.push_back(part);
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (parts.empty()) return std::nullopt;
  std::vector<std::string> candidates;
  for (std::size_t n = parts.size(); n >= 1; --n) {
    std::string c;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) c += '-';
      c += parts[i];
    }
    candidates.push_back(std::move(c));
  }
  auto has_part = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) {
      return std::find(names.begin(), names.end(), p) != names.end();
    });
  };
  if (parts[0] == "zh" && !has_part({"hans", "hant"}))
    candidates.insert(candidates.end() - 1, has_part({"tw", "hk", "mo"}) ? "zh-hant" : "zh-hans");
  if (parts[0] == "pt" && std::find(candidates.begin(), candidates.end(), "pt-br") == candidates.end())
    candidates.insert(candidates.end() - 1, "pt-br");
  if (candidates.front() == "c" || candidates.front() == "posix") return Lang();
  for (const auto& c : candidates)
    for (const auto& row : languages())
      if (equal_ignore_case(row.code, c)) return Lang(row);
  return std::nullopt;
}

Lang Lang::from_pref(std::string_view pref) { return from_pref(pref, system::system_tags()); }

Lang Lang::from_pref(std::string_view pref, std::span<const std::string> tags) {
  auto from_tags = [&] {
    for (const auto& tag : tags)
      if (auto l = lang_from_tag(tag)) return *l;
    return Lang();
  };
  if (equal_ignore_case(pref, "auto")) return from_tags();
  for (const auto& row : languages())
    if (equal_ignore_case(row.code, pref)) return Lang(row);
  if (auto l = lang_from_tag(pref)) return *l;
  return from_tags();
}

// ---- Translation calls ----

std::string_view t(std::string_view text) {
  const LangInfo& cur = current().info();
  if (auto s = cur.catalog().plain(text)) return *s;
  if (&cur != &languages()[0])
    if (auto s = languages()[0].catalog().plain(text)) return *s;
  return text;
}

std::string fmt(std::string_view templ, std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::string out(templ);
  std::string placeholder;
  for (const auto& [name, value] : pairs) {
    placeholder.assign("{").append(name).append("}");
    for (std::size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at)) {
      out.replace(at, placeholder.size(), value);
      at += value.size();  // a value holding its own placeholder must not be filled again
    }
  }
  return out;
}

std::string fmt(std::string_view templ, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  return fmt(templ, std::span(pairs.begin(), pairs.size()));
}

std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural, Lang lang) {
  std::optional<std::string_view> templ = lang->catalog().plural(singular, plural, lang->plural(n));
  if (!templ) templ = languages()[0].catalog().plural(singular, plural, n == 1 ? 0 : 1);
  if (!templ) templ = n == 1 ? singular : plural;
  std::string count = std::to_string(n);
  return fmt(*templ, {{"n", count}});
}

std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural) {
  return trn(n, singular, plural, current());
}

std::string_view tr_id(std::string_view id, std::string_view text) {
  if (auto s = current()->catalog().id(id)) return *s;
  return t(text);
}

std::string_view tr_ctx(std::string_view context, std::string_view text) {
  if (auto s = current()->catalog().context(context, text)) return *s;
  return t(text);
}

// ---- Direction ----

Dir dir_for_code(std::string_view code) {
  std::string_view lang = code.substr(0, std::min(code.find('-'), code.find('_')));
  for (std::string_view rtl : {"ar", "dv", "fa", "he", "ps", "sd", "ug", "ur", "yi", "ckb"})
    if (equal_ignore_case(lang, rtl)) return Dir::Rtl;
  return Dir::Ltr;
}

namespace {
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  if (!base::utf8::valid(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()))) return std::nullopt;
  return std::string(s);
}
}  // namespace

std::optional<Dir> direction_override() {
  static const std::optional<Dir> dir = []() -> std::optional<Dir> {
    auto v = env_text("KELVANOR_UI_DIRECTION");
    if (!v) return std::nullopt;
    std::string_view s = trim(*v);
    if (equal_ignore_case(s, "rtl")) return Dir::Rtl;
    if (equal_ignore_case(s, "ltr")) return Dir::Ltr;
    return std::nullopt;
  }();
  return dir;
}

Dir interface_direction() {
  if (auto d = direction_override()) return *d;
  return dir_for_code(current().code());
}

namespace system {

std::vector<std::string> bounded_tags(std::span<const std::string> tags) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tags.size() && i < 64; ++i) {
    const std::string& tag = tags[i];
    std::string_view trimmed = trim(tag);
    if (trimmed.empty() || tag.size() > 128) continue;
    bool ok = std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
             c == '.' || c == '@';
    });
    if (ok) out.emplace_back(trimmed);
  }
  return out;
}

std::vector<std::string> detect_system_tags() {
  if (auto locale = env_text("KELVANOR_LOCALE"); locale && !trim(*locale).empty())
    return bounded_tags(std::span(&*locale, 1));
  // The desktop's preferred languages: the LANGUAGE list first, then the locale that messages use.
  std::vector<std::string> tags;
  if (auto list = env_text("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      if (colon != 0) tags.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto v = env_text(name); v && !v->empty()) {
      tags.push_back(*v);
      break;
    }
  return bounded_tags(tags);
}

const std::vector<std::string>& system_tags() {
  static const std::vector<std::string> tags = detect_system_tags();
  return tags;
}

}  // namespace system

bool sync_language(LanguageSync& memory, std::string_view pref) {
  Lang lang = Lang::from_pref(pref);
  set_current(lang);
  if (memory.last && *memory.last == lang) return false;
  memory.last = lang;
  return true;
}

}  // namespace ui::i18n
