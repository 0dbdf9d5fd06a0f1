// The interface fonts: the embedded faces, their families, the interface font size, and the fallback
// faces taken from the system for scripts the embedded faces lack.
//
// The toolkit version we use has one font atlas per context and no font families, so each text style
// (theme.h) becomes one atlas font: the first face of its family with the rest of the family merged
// in as fallbacks. A size change or a newly needed fallback face rebuilds the atlas between frames;
// `prepare_frame` does it and tells the caller when the font texture must be uploaded again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme.h"

struct ImFont;
struct ImGuiContext;

namespace ui::ui_fonts {

// One face of the definitions. `bytes` points at static embedded data or at `owned`.
struct FontData {
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const std::vector<std::uint8_t>> owned;  // set for faces read from files
  std::uint32_t face_index = 0;
  float scale = 1.0f;
  float y_offset_factor = 0.0f;           // of the font's size, for faces whose baseline sits apart
  std::vector<char32_t> only_characters;  // when not empty, the face gives just these glyphs
};

inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";
inline constexpr std::string_view kMedium = "medium";
inline constexpr std::string_view kSemibold = "semibold";

struct FontDefinitions {
  std::map<std::string, FontData, std::less<>> fonts;
  // Family name -> font names, first choice first.
  std::map<std::string, std::vector<std::string>, std::less<>> families;
};

// Raw-deflate decoding of an embedded face: at most 16 MiB of output; a damaged or longer stream
// gives an empty byte string.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> compressed);

// The inflated embedded faces (inflated once per process; empty when the stream is damaged).
std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_medium();
std::span<const std::uint8_t> inter_semibold();
std::span<const std::uint8_t> mono_regular();
std::span<const std::uint8_t> sans_fallback();

// Font names in the definitions.
inline constexpr std::string_view kInter = "Inter";
inline constexpr std::string_view kInterMedium = "Inter-Medium";
inline constexpr std::string_view kInterSemiBold = "Inter-SemiBold";
inline constexpr std::string_view kMono = "Hack";
inline constexpr std::string_view kSans = "DejaVuSans";

// The base definitions: the broad-coverage face behind both families and the monospace face at the
// front of the monospace family. Built afresh each call.
FontDefinitions definitions();

// Adds a face under `name` (face 0, scale 1) and returns the name; empty bytes log
// "bundled font {} is unavailable; using the default UI font" and add nothing.
std::optional<std::string> add_font(FontDefinitions& defs, std::string_view name,
                                    std::span<const std::uint8_t> bytes);

// Messages logged by the font code in this process (newest last), for diagnostics and tests.
std::vector<std::string> log_messages();

}  // namespace ui::ui_fonts

namespace ui::cjk_fonts {

// A face file that may give a character: the path and the face index within the file.
struct Candidate {
  std::string path;
  std::uint32_t face_index = 0;
};

// Where fallback faces come from. The default finds them through fontconfig.
struct Sources {
  // The language that decides which CJK faces come first ("ja", "ko", "zh-hans", "zh-hant"), or none.
  std::function<std::optional<std::string>()> ui_locale;
  // Face files that hold the character, best first, for the given language.
  std::function<std::vector<Candidate>(char32_t c, const std::optional<std::string>& locale)> candidates;

  static Sources system();
};

// Limits on a face read from a file, in bytes.
inline constexpr std::uintmax_t kMinFileBytes = 1;
inline constexpr std::uintmax_t kMaxFileBytes = 128ull << 20;
// At most this many candidate files are read without success per character.
inline constexpr int kMaxFilesPerSearch = 6;
// At most this many distinct characters are collected between two frames.
inline constexpr std::size_t kMaxCollected = 256;

// Notes text the program is about to draw. Characters the atlas cannot draw are kept (up to
// `kMaxCollected` distinct ones) for the next `prepare_frame`. Plain ASCII returns at once.
void note_text(ImGuiContext* ctx, std::string_view utf8);

// The names of the fallback faces registered so far ("system-cjk-0", ...), in order.
std::vector<std::string> registered_fonts(ImGuiContext* ctx);

// Ascent, descent and line gap of a face in ems, from its hhea and head tables; none when the data is
// not a readable sfnt.
struct VerticalMetrics {
  float ascent, descent, line_gap;
};
std::optional<VerticalMetrics> vertical_metrics(std::span<const std::uint8_t> bytes, std::uint32_t face);

}  // namespace ui::cjk_fonts

namespace ui::theme {

// The interface font size preference ("tiny", "small", "medium", "large"); "small" is unscaled.
enum class UiFontSize : std::uint8_t { Tiny = 0, Small = 1, Medium = 2, Large = 3 };
float ui_font_scale(UiFontSize size);
std::string_view ui_font_size_name(UiFontSize size);
std::optional<UiFontSize> ui_font_size_from_name(std::string_view name);

// The context's current interface font size ("small" when none was set).
UiFontSize ui_font_size(const ImGuiContext* ctx);
// Stores the size; the atlas is rebuilt for it by the next `prepare_frame`.
void set_ui_font_size(ImGuiContext* ctx, UiFontSize size);

// Installs the interface fonts into the context (the current one when null): the definitions with
// "Inter" first in the proportional family, the monospace face first in the monospace family, and the
// "medium" and "semibold" families; builds the atlas for the current size and starts the fallback
// search afresh with `sources`. Call at set-up and whenever the interface language changes; then
// upload the font texture.
void install_fonts_with(ImGuiContext* ctx, cjk_fonts::Sources sources);

// Between frames (before the toolkit's new frame): rebuilds the atlas when the size changed or when
// noted text needs a fallback face, adding at most one face per call. True when the atlas was
// rebuilt, so the renderer must upload the font texture again.
bool prepare_frame(ImGuiContext* ctx);

// The atlas font of a text style (null before `install_fonts_with`).
ImFont* font(const ImGuiContext* ctx, TextStyle style);

// The installed definitions (empty before `install_fonts_with`).
ui_fonts::FontDefinitions installed_definitions(const ImGuiContext* ctx);

}  // namespace ui::theme
