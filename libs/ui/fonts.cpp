#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <set>

#include "ui/context_data.h"
#include "ui/i18n/catalog.h"

namespace ui::ui_fonts {

namespace embedded {
std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_medium();
std::span<const std::uint8_t> inter_semibold();
std::span<const std::uint8_t> hack();
std::span<const std::uint8_t> dejavu_sans();
}  // namespace embedded

namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void log_line(std::string line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::lock_guard lock(g_log_mutex);
  if (g_log.size() >= 256) g_log.erase(g_log.begin());
  g_log.push_back(std::move(line));
}

constexpr std::size_t kMaxInflated = 16u << 20;

// Inflated once per process; the definitions refer to these bytes without copying.
const std::vector<std::uint8_t>& inflated(std::span<const std::uint8_t> (*source)(), std::once_flag& once,
                                          std::vector<std::uint8_t>& store) {
  std::call_once(once, [&] { store = inflate(source()); });
  return store;
}

}  // namespace

std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> compressed) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d || compressed.empty()) return {};
  // Grow the output until the stream fits, up to one byte past the limit so that an over-long stream
  // is told apart from one that ends exactly at it.
  std::size_t cap = std::min<std::size_t>(kMaxInflated + 1, std::max<std::size_t>(compressed.size() * 4, 4096));
  for (;;) {
    std::vector<std::uint8_t> out(cap);
    std::size_t got = 0;
    auto r = libdeflate_deflate_decompress(d.get(), compressed.data(), compressed.size(), out.data(), out.size(), &got);
    if (r == LIBDEFLATE_SUCCESS) {
      if (got > kMaxInflated) return {};
      out.resize(got);
      return out;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || cap > kMaxInflated) return {};
    cap = std::min(cap * 2, kMaxInflated + 1);
  }
}

#define KV_EMBEDDED_FACE(fn, src)                                   \
  std::span<const std::uint8_t> fn() {                              \
    static std::once_flag once;                                     \
    static std::vector<std::uint8_t> store;                         \
    return inflated(&embedded::src, once, store);                   \
  }
KV_EMBEDDED_FACE(inter_regular, inter_regular)
KV_EMBEDDED_FACE(inter_medium, inter_medium)
KV_EMBEDDED_FACE(inter_semibold, inter_semibold)
KV_EMBEDDED_FACE(mono_regular, hack)
KV_EMBEDDED_FACE(sans_fallback, dejavu_sans)
#undef KV_EMBEDDED_FACE

std::vector<std::string> log_messages() {
  std::lock_guard lock(g_log_mutex);
  return g_log;
}

FontDefinitions definitions() {
  FontDefinitions defs;
  struct Row {
    std::string_view name;
    std::span<const std::uint8_t> (*bytes)();
  };
  const Row rows[] = {{kMono, &mono_regular}, {kSans, &sans_fallback}};
  for (const Row& row : rows) {
    auto bytes = row.bytes();
    if (bytes.empty()) {
      log_line(fmt::format("default UI font {} is unavailable", row.name));
      continue;
    }
    defs.fonts.emplace(std::string(row.name), FontData{.bytes = bytes});
  }
  auto keep = [&](std::initializer_list<std::string_view> names) {
    std::vector<std::string> out;
    for (auto n : names)
      if (defs.fonts.contains(n)) out.emplace_back(n);
    return out;
  };
  defs.families[std::string(kMonospace)] = keep({kMono, kSans});
  defs.families[std::string(kProportional)] = keep({kSans});
  return defs;
}

std::optional<std::string> add_font(FontDefinitions& defs, std::string_view name,
                                    std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    log_line(fmt::format("bundled font {} is unavailable; using the default UI font", name));
    return std::nullopt;
  }
  defs.fonts.insert_or_assign(std::string(name), FontData{.bytes = bytes});
  return std::string(name);
}

}  // namespace ui::ui_fonts

namespace ui::cjk_fonts {

namespace {

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

std::optional<VerticalMetrics> vertical_metrics(std::span<const std::uint8_t> b, std::uint32_t face) {
  auto fits = [&](std::uint64_t at, std::uint64_t n) { return at + n <= b.size(); };
  std::uint64_t dir = 0;
  if (fits(0, 4) && b[0] == 't' && b[1] == 't' && b[2] == 'c' && b[3] == 'f') {
    std::uint64_t slot = 12 + 4 * std::uint64_t{face};
    if (!fits(slot, 4)) return std::nullopt;
    dir = be32(b, slot);
  }
  if (!fits(dir, 12)) return std::nullopt;
  std::uint16_t count = be16(b, dir + 4);
  std::optional<std::uint32_t> hhea, head;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t rec = dir + 12 + 16 * std::uint64_t{i};
    if (!fits(rec, 16)) return std::nullopt;
    std::string_view tag(reinterpret_cast<const char*>(&b[rec]), 4);
    if (tag == "hhea") hhea = be32(b, rec + 8);
    if (tag == "head") head = be32(b, rec + 8);
  }
  if (!hhea || !head || !fits(*head + 18ull, 2) || !fits(*hhea + 4ull, 6)) return std::nullopt;
  float upem = be16(b, *head + 18);
  if (upem == 0) return std::nullopt;
  auto s16 = [&](std::uint64_t at) { return static_cast<float>(static_cast<std::int16_t>(be16(b, at))); };
  return VerticalMetrics{s16(*hhea + 4) / upem, s16(*hhea + 6) / upem, s16(*hhea + 8) / upem};
}

namespace {

// The fontconfig language that picks the right CJK faces for a character.
std::optional<std::string> fc_lang(char32_t c, const std::optional<std::string>& locale) {
  bool kana = (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
  bool hangul = (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
  bool bopomofo = (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF);
  bool han = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3000 && c <= 0x303F) ||
             (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
  if (kana) return "ja";
  if (hangul) return "ko";
  if (bopomofo) return "zh-tw";
  if (han && locale) {
    if (*locale == "ja") return "ja";
    if (*locale == "ko") return "ko";
    if (*locale == "zh-hans") return "zh-cn";
    if (*locale == "zh-hant") return "zh-tw";
  }
  return std::nullopt;
}

std::vector<Candidate> fontconfig_candidates(char32_t c, const std::optional<std::string>& locale) {
  std::vector<Candidate> out;
  if (!FcInit()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  if (auto lang = fc_lang(c, locale)) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang->c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont && out.size() < 16; ++i) {
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c)) continue;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
      std::string path(reinterpret_cast<const char*>(file));
      bool seen = std::any_of(out.begin(), out.end(), [&](const Candidate& k) { return k.path == path; });
      if (!seen) out.push_back({std::move(path), static_cast<std::uint32_t>(index & 0xFFFF)});
    }
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return out;
}

std::optional<std::string> interface_locale() {
  std::string_view code = i18n::current().code();
  if (code == "ja" || code == "ko" || code == "zh-hans" || code == "zh-hant") return std::string(code);
  for (const std::string& tag : i18n::system::system_tags()) {
    auto lang = i18n::lang_from_tag(tag);
    if (!lang) continue;
    std::string_view c = lang->code();
    if (c == "ja" || c == "ko" || c == "zh-hans" || c == "zh-hant") return std::string(c);
  }
  return std::nullopt;
}

// Which of `chars` a face has glyphs for; all false when FreeType cannot open it.
std::vector<bool> coverage(std::span<const std::uint8_t> bytes, std::uint32_t face, std::span<const char32_t> chars) {
  std::vector<bool> out(chars.size(), false);
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face), &f) == 0) {
    for (std::size_t i = 0; i < chars.size(); ++i) out[i] = FT_Get_Char_Index(f, chars[i]) != 0;
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return out;
}

// The whole file when it is a regular file (symbolic links followed) within the size limits.
std::shared_ptr<const std::vector<std::uint8_t>> read_face_file(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return nullptr;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size < kMinFileBytes || size > kMaxFileBytes) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
  in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return nullptr;
  return bytes;
}

}  // namespace

Sources Sources::system() { return Sources{&interface_locale, &fontconfig_candidates}; }

}  // namespace ui::cjk_fonts

namespace ui::theme {

namespace {

using ui_fonts::FontData;
using ui_fonts::FontDefinitions;

constexpr std::array<TextStyle, 5> kStyles = {TextStyle::Small, TextStyle::Body, TextStyle::Button, TextStyle::Heading,
                                              TextStyle::Monospace};

// Latin with its extensions (Vietnamese included), Greek, Cyrillic, punctuation ("•", "…"),
// currency, letterlike signs, arrows, maths and geometric shapes: what the interface's own texts and
// translations use. Anything else a label needs is found by the fallback search.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x024F, 0x02B0, 0x02FF, 0x0300, 0x036F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                   0x1E00, 0x1EFF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
                                   0x2200, 0x22FF, 0x25A0, 0x25FF, 0};

struct Registered {
  std::string name;
  std::string path;
  std::uint32_t face_index;
};

struct FontState {
  FontDefinitions defs;
  cjk_fonts::Sources sources;
  std::optional<std::string> locale;
  bool locale_known = false;
  UiFontSize built_for = UiFontSize::Small;
  std::array<ImFont*, kStyles.size()> fonts{};
  std::vector<char32_t> pending;   // noted characters the atlas lacks
  std::set<char32_t> given_up;     // no face found for these until the next installation
  std::vector<Registered> registered;
  std::deque<std::vector<ImWchar>> ranges;  // glyph ranges must outlive the atlas build
};

const context_data::Id& fonts_id() {
  static const context_data::Id id = context_data::id_of("kelvanor-ui-fonts");
  return id;
}

std::shared_ptr<FontState> state_of(const ImGuiContext* ctx) {
  auto s = context_data::get<std::shared_ptr<FontState>>(ctx, fonts_id());
  return s ? *s : nullptr;
}

struct CurrentContext {
  explicit CurrentContext(ImGuiContext* ctx) : saved(ImGui::GetCurrentContext()) {
    if (ctx) ImGui::SetCurrentContext(ctx);
  }
  ~CurrentContext() { ImGui::SetCurrentContext(saved); }
  ImGuiContext* saved;
};

std::string_view family_of(Family f) {
  switch (f) {
    case Family::Proportional: return ui_fonts::kProportional;
    case Family::Semibold: return ui_fonts::kSemibold;
    case Family::Monospace: return ui_fonts::kMonospace;
  }
  return ui_fonts::kProportional;
}

const ImWchar* ranges_for(FontState& st, const FontData& fd) {
  if (fd.only_characters.empty()) return kBaseRanges;
  std::vector<ImWchar> r;
  for (char32_t c : fd.only_characters) {
    if (c > 0xFFFF) continue;  // the toolkit is built with 16-bit characters
    r.push_back(static_cast<ImWchar>(c));
    r.push_back(static_cast<ImWchar>(c));
  }
  r.push_back(0);
  return st.ranges.emplace_back(std::move(r)).data();
}

// Rebuilds the context's atlas from the definitions at the current size. Needs the context current.
bool build_atlas(FontState& st, UiFontSize size) {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  atlas->Clear();
  st.ranges.clear();
  st.fonts.fill(nullptr);
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  const Tokens tokens = Tokens::get(ImGui::GetCurrentContext());
  const float factor = ui_font_scale(size);
  for (std::size_t i = 0; i < kStyles.size(); ++i) {
    TextStyleSpec spec = text_style(tokens, kStyles[i]);
    // Styles of the same size and family share one atlas font.
    bool shared = false;
    for (std::size_t j = 0; j < i && !shared; ++j) {
      TextStyleSpec other = text_style(tokens, kStyles[j]);
      if (other.size == spec.size && other.family == spec.family) {
        st.fonts[i] = st.fonts[j];
        shared = true;
      }
    }
    if (shared) continue;
    auto fam = st.defs.families.find(family_of(spec.family));
    bool first = true;
    if (fam != st.defs.families.end()) {
      for (const std::string& name : fam->second) {
        auto it = st.defs.fonts.find(name);
        if (it == st.defs.fonts.end() || it->second.bytes.empty()) continue;
        const FontData& fd = it->second;
        ImFontConfig cfg;
        cfg.FontData = const_cast<std::uint8_t*>(fd.bytes.data());
        cfg.FontDataSize = static_cast<int>(fd.bytes.size());
        cfg.FontDataOwnedByAtlas = false;
        cfg.FontNo = static_cast<int>(fd.face_index);
        cfg.SizePixels = std::max(1.0f, spec.size * fd.scale * factor);
        cfg.GlyphOffset.y = fd.y_offset_factor * cfg.SizePixels;
        cfg.GlyphRanges = ranges_for(st, fd);
        cfg.MergeMode = !first;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        std::snprintf(cfg.Name, sizeof cfg.Name, "%s %.1fpx", name.c_str(), cfg.SizePixels);
        ImFont* f = atlas->AddFont(&cfg);
        if (first) st.fonts[i] = f;
        first = false;
      }
    }
    if (first) {  // no face of the family could be used: the toolkit's own font keeps text readable
      ImFontConfig cfg;
      cfg.SizePixels = std::max(1.0f, spec.size * factor);
      st.fonts[i] = atlas->AddFontDefault(&cfg);
    }
  }
  bool ok = atlas->Build();
  st.built_for = size;
  if (ok) io.FontDefault = st.fonts[static_cast<std::size_t>(TextStyle::Body)];
  return ok;
}

ImFont* body_font(FontState& st) { return st.fonts[static_cast<std::size_t>(TextStyle::Body)]; }

// Looks for a face for the first pending character and adds it with every pending character it
// covers. True when the definitions changed.
bool add_fallback_face(FontState& st) {
  namespace cf = cjk_fonts;
  // Characters an already registered face covers only need to join its glyph list.
  bool changed = false;
  for (const Registered& r : st.registered) {
    FontData& fd = st.defs.fonts[r.name];
    auto cov = cf::coverage(fd.bytes, fd.face_index, st.pending);
    for (std::size_t i = 0; i < cov.size(); ++i)
      if (cov[i]) fd.only_characters.push_back(st.pending[i]);
    std::vector<char32_t> left;
    for (std::size_t i = 0; i < cov.size(); ++i)
      if (!cov[i]) left.push_back(st.pending[i]);
    changed = changed || left.size() != st.pending.size();
    st.pending = std::move(left);
  }
  if (changed || st.pending.empty()) return changed;

  if (!st.locale_known) {
    st.locale = st.sources.ui_locale ? st.sources.ui_locale() : std::nullopt;
    st.locale_known = true;
  }
  const char32_t c = st.pending.front();
  std::vector<cf::Candidate> cands = st.sources.candidates ? st.sources.candidates(c, st.locale) : std::vector<cf::Candidate>{};
  int misses = 0;
  for (const cf::Candidate& cand : cands) {
    if (misses >= cf::kMaxFilesPerSearch) break;
    bool known = std::any_of(st.registered.begin(), st.registered.end(), [&](const Registered& r) { return r.path == cand.path; });
    if (known) continue;
    auto bytes = cf::read_face_file(cand.path);
    if (!bytes) continue;
    auto cov = cf::coverage(*bytes, cand.face_index, st.pending);
    if (cov.empty() || !cov[0]) {
      ++misses;
      continue;
    }
    FontData fd{.bytes = *bytes, .owned = bytes, .face_index = cand.face_index};
    std::vector<char32_t> left;
    for (std::size_t i = 0; i < cov.size(); ++i) (cov[i] ? fd.only_characters : left).push_back(st.pending[i]);
    st.pending = std::move(left);
    // Line the face's glyphs up with the interface face's baseline and line box.
    auto inter = st.defs.fonts.find(ui_fonts::kInter);
    auto ref = inter == st.defs.fonts.end() ? std::nullopt : cf::vertical_metrics(inter->second.bytes, inter->second.face_index);
    auto own = cf::vertical_metrics(*bytes, cand.face_index);
    if (ref && own) {
      float v = (ref->ascent - own->ascent) -
                0.5f * ((ref->ascent - ref->descent + ref->line_gap) - (own->ascent - own->descent + own->line_gap));
      fd.y_offset_factor = std::isfinite(v) ? std::clamp(v, -0.5f, 0.5f) : 0.0f;
    }
    std::string name = fmt::format("system-cjk-{}", st.registered.size());
    ui_fonts::log_line(fmt::format("UI font fallback: registered {} (face {}) as {}", cand.path, cand.face_index, name));
    st.registered.push_back({name, cand.path, cand.face_index});
    st.defs.fonts.insert_or_assign(name, std::move(fd));
    for (auto& [family, names] : st.defs.families) names.push_back(name);
    return true;
  }
  ui_fonts::log_line(fmt::format("UI font fallback: no installed font covers U+{:04X}", static_cast<std::uint32_t>(c)));
  st.given_up.insert(c);
  st.pending.erase(st.pending.begin());
  return false;
}

}  // namespace

float ui_font_scale(UiFontSize size) {
  switch (size) {
    case UiFontSize::Tiny: return 5.0f / 6.0f;
    case UiFontSize::Small: return 1.0f;
    case UiFontSize::Medium: return 7.0f / 6.0f;
    case UiFontSize::Large: return 4.0f / 3.0f;
  }
  return 1.0f;
}

std::string_view ui_font_size_name(UiFontSize size) {
  switch (size) {
    case UiFontSize::Tiny: return "tiny";
    case UiFontSize::Small: return "small";
    case UiFontSize::Medium: return "medium";
    case UiFontSize::Large: return "large";
  }
  return "small";
}

std::optional<UiFontSize> ui_font_size_from_name(std::string_view name) {
  for (auto s : {UiFontSize::Tiny, UiFontSize::Small, UiFontSize::Medium, UiFontSize::Large})
    if (ui_font_size_name(s) == name) return s;
  return std::nullopt;
}

UiFontSize ui_font_size(const ImGuiContext* ctx) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  return context_data::get<UiFontSize>(ctx, fonts_id()).value_or(UiFontSize::Small);
}

void set_ui_font_size(ImGuiContext* ctx, UiFontSize size) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  context_data::set(ctx, fonts_id(), size);
}

void install_fonts_with(ImGuiContext* ctx, cjk_fonts::Sources sources) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  CurrentContext guard(ctx);
  auto st = std::make_shared<FontState>();
  st->defs = ui_fonts::definitions();
  auto& prop = st->defs.families[std::string(ui_fonts::kProportional)];
  auto& mono = st->defs.families[std::string(ui_fonts::kMonospace)];
  if (auto n = ui_fonts::add_font(st->defs, ui_fonts::kInter, ui_fonts::inter_regular())) prop.insert(prop.begin(), *n);
  auto medium = ui_fonts::add_font(st->defs, ui_fonts::kInterMedium, ui_fonts::inter_medium());
  auto semibold = ui_fonts::add_font(st->defs, ui_fonts::kInterSemiBold, ui_fonts::inter_semibold());
  // The monospace face already heads its family in the base definitions.
  (void)mono;
  const std::vector<std::string> copy = prop;
  auto headed = [&](const std::optional<std::string>& head) {
    std::vector<std::string> out;
    if (head) out.push_back(*head);
    out.insert(out.end(), copy.begin(), copy.end());
    return out;
  };
  st->defs.families.insert_or_assign(std::string(ui_fonts::kMedium), headed(medium));
  st->defs.families.insert_or_assign(std::string(ui_fonts::kSemibold), headed(semibold));
  st->sources = std::move(sources);
  build_atlas(*st, ui_font_size(ctx));
  context_data::set(ctx, fonts_id(), st);
}

bool prepare_frame(ImGuiContext* ctx) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  auto st = state_of(ctx);
  if (!st) return false;
  CurrentContext guard(ctx);
  const UiFontSize size = ui_font_size(ctx);
  bool rebuild = size != st->built_for;
  if (!st->pending.empty() && add_fallback_face(*st)) rebuild = true;
  if (!rebuild) return false;
  if (!build_atlas(*st, size) && !st->registered.empty()) {
    // A system face the builder cannot use must not take the interface's text with it.
    const std::string bad = st->registered.back().name;
    ui_fonts::log_line(fmt::format("UI font fallback: {} could not be built; left out", bad));
    st->defs.fonts.erase(bad);
    for (auto& [family, names] : st->defs.families) std::erase(names, bad);
    build_atlas(*st, size);
  }
  return true;
}

ImFont* font(const ImGuiContext* ctx, TextStyle style) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  auto st = state_of(ctx);
  return st ? st->fonts[static_cast<std::size_t>(style)] : nullptr;
}

ui_fonts::FontDefinitions installed_definitions(const ImGuiContext* ctx) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  auto st = state_of(ctx);
  return st ? st->defs : ui_fonts::FontDefinitions{};
}

}  // namespace ui::theme

namespace ui::cjk_fonts {

void note_text(ImGuiContext* ctx, std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) return;
  if (!ctx) ctx = ImGui::GetCurrentContext();
  auto st = theme::state_of(ctx);
  if (!st) return;
  ImFont* body = theme::body_font(*st);
  if (!body) return;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (c < 0x80 || c > 0xFFFF || c == IM_UNICODE_CODEPOINT_INVALID) continue;
    if (body->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
    char32_t ch = c;
    if (st->given_up.contains(ch) || std::find(st->pending.begin(), st->pending.end(), ch) != st->pending.end()) continue;
    if (st->pending.size() >= kMaxCollected) return;
    st->pending.push_back(ch);
  }
}

std::vector<std::string> registered_fonts(ImGuiContext* ctx) {
  if (!ctx) ctx = ImGui::GetCurrentContext();
  auto st = theme::state_of(ctx);
  std::vector<std::string> out;
  if (st)
    for (const auto& r : st->registered) out.push_back(r.name);
  return out;
}

}  // namespace ui::cjk_fonts
