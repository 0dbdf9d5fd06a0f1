// The records of manifest.json, the one JSON text at the root of every native document: the document,
// its layer tree, masks, effects, caches, video frames, channels, patterns, paths, comps and metadata
// as plain data. Pixels and byte payloads never stand here; surfaces list tile keys and every other
// payload is named by a blob key. Each record is a table on the JSON form layer, which reads it from a
// parsed tree, writes it, and walks it for the finite-number check.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/json_form.h"
#include "color/color.h"
#include "doc/document.h"
#include "format/error.h"
#include "geom/geom.h"
#include "geom/warp.h"

namespace format::manifest {

inline constexpr std::uint32_t FORMAT_VERSION = 1;
inline constexpr std::string_view GENERATOR = "kelvanor-format 0.8.2";
// Bracket levels a manifest text may nest, checked before parsing and after writing.
inline constexpr std::size_t MAX_JSON_DEPTH = 367;

// One stored 256 x 256 tile of a surface, named by the content key of its bytes.
struct TileRef {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::string hash;
  friend bool operator==(const TileRef&, const TileRef&) = default;
};

// A pixel surface: its format, its default pixel as lowercase hexadecimal and its stored tiles.
struct SurfaceM {
  color::PixelFormat format;
  std::string default_;
  std::vector<TileRef> tiles;
  friend bool operator==(const SurfaceM&, const SurfaceM&) = default;
};

// A pixel mask: a layer's mask or a smart object's filter mask.
struct MaskM {
  SurfaceM surface;
  bool enabled = true;
  bool linked = true;
  float density = 1;
  float feather = 0;
  friend bool operator==(const MaskM&, const MaskM&) = default;
};

// A layer style; its raw PSD bytes live in the blob store under `psd_raw`.
struct EffectsM {
  bool enabled = true;
  std::vector<doc::effects::Effect> items;
  std::optional<std::string> psd_raw;
  std::optional<std::pair<double, double>> reference;
  friend bool operator==(const EffectsM&, const EffectsM&) = default;
};

struct SmartEmbeddedM {
  std::string file_name;
  std::string blob;
  friend bool operator==(const SmartEmbeddedM&, const SmartEmbeddedM&) = default;
};
struct SmartLinkedM {
  std::string path;
  friend bool operator==(const SmartLinkedM&, const SmartLinkedM&) = default;
};
using SmartSourceKinds = std::variant<SmartEmbeddedM, SmartLinkedM>;
// Where a smart object's contents come from: an embedded file (a blob) or a linked path.
struct SmartSourceM : SmartSourceKinds {
  using Embedded = SmartEmbeddedM;
  using Linked = SmartLinkedM;
  using SmartSourceKinds::SmartSourceKinds;
  friend bool operator==(const SmartSourceM&, const SmartSourceM&) = default;
};

// A fill layer's rendered fill and the fill it was rendered from.
struct FillCacheM {
  doc::Fill fill;
  SurfaceM surface;
  friend bool operator==(const FillCacheM&, const FillCacheM&) = default;
};

// A video layer's frames.
struct VideoDataM {
  std::vector<SurfaceM> frames;
  std::optional<std::vector<SurfaceM>> original_frames;
  doc::video::VideoSource source;
  float fps = 0;
  bool show_altered = false;
  friend bool operator==(const VideoDataM&, const VideoDataM&) = default;
};

struct LayerM;

struct RasterM {
  SurfaceM surface;
  friend bool operator==(const RasterM&, const RasterM&) = default;
};
struct GroupM {
  std::vector<LayerM> children;
  bool expanded = false;
  std::optional<doc::comps::Artboard> artboard;
  friend bool operator==(const GroupM&, const GroupM&);
};
struct AdjustmentM {
  doc::adjust::Adjustment adjustment;
  friend bool operator==(const AdjustmentM&, const AdjustmentM&) = default;
};
struct FillM {
  doc::Fill fill;
  friend bool operator==(const FillM&, const FillM&) = default;
};
struct TextM {
  std::string text;
  std::string font_family;
  float size_pt = 12;
  color::Color color;
  geom::Affine transform;
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw;
  std::vector<doc::text::TextRun> runs;
  std::vector<doc::text::ParagraphRun> paragraphs;
  doc::text::TextShape shape;
  doc::text::Orientation orientation = doc::text::Orientation::Horizontal;
  doc::text::AntiAlias antialias = doc::text::AntiAlias::Smooth;
  std::optional<doc::text::TextWarp> warp;
  friend bool operator==(const TextM&, const TextM&) = default;
};
struct ShapeM {
  std::optional<doc::Fill> fill;
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw;
  doc::vector::Path path;
  std::optional<doc::vector::ShapeStroke> stroke;
  std::optional<doc::vector::LiveShape> live;
  friend bool operator==(const ShapeM&, const ShapeM&) = default;
};
struct SmartM {
  std::optional<std::uint64_t> contents_id;
  SmartSourceM source;
  geom::Affine transform;
  std::vector<doc::SmartFilter> smart_filters;
  std::optional<SurfaceM> cache;
  std::optional<std::string> psd_raw;
  bool filters_enabled = true;
  std::optional<MaskM> filter_mask;
  std::optional<geom::warp::Warp> warp;
  std::optional<doc::mode::StackMode> stack_mode;
  std::optional<std::array<double, 9>> perspective;
  friend bool operator==(const SmartM&, const SmartM&) = default;
};

using ContentKinds = std::variant<RasterM, GroupM, AdjustmentM, FillM, TextM, ShapeM, SmartM>;
// What a layer is, tagged by "kind" inside its own object.
struct ContentM : ContentKinds {
  using Raster = RasterM;
  using Group = GroupM;
  using Adjustment = AdjustmentM;
  using Fill = FillM;
  using Text = TextM;
  using Shape = ShapeM;
  using Smart = SmartM;
  using ContentKinds::ContentKinds;
  ContentM() : ContentKinds(RasterM{}) {}
  friend bool operator==(const ContentM&, const ContentM&) = default;
};

// A PSD side block of a layer: its four-byte key as eight hexadecimal digits, and the blob key.
using PsdBlockM = std::pair<std::string, std::string>;

// One layer of the tree.
struct LayerM {
  std::uint64_t id = 0;
  std::string name;
  bool visible = true;
  doc::Locks locks;
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  bool clipped = false;
  std::optional<MaskM> mask;
  std::optional<doc::vector::VectorMask> vector_mask;
  EffectsM effects;
  doc::LabelColor label;
  ContentM content;
  std::vector<PsdBlockM> psd_blocks;
  std::optional<std::uint32_t> psd_id;
  std::optional<FillCacheM> fill_cache;
  std::optional<std::uint64_t> link_group;
  std::uint32_t excluded_channels = 0;
  doc::blend_if::BlendIf blend_if;
  doc::advanced::AdvancedBlending advanced;
  std::optional<VideoDataM> video;
  friend bool operator==(const LayerM&, const LayerM&) = default;
};

inline bool operator==(const GroupM& a, const GroupM& b) {
  return a.children == b.children && a.expanded == b.expanded && a.artboard == b.artboard;
}

// An extra channel of the document (alpha, spot or quick mask).
struct ChannelM {
  std::string name;
  SurfaceM surface;
  std::optional<std::pair<color::Color, float>> spot;
  color::Color color = color::Color::rgb(1, 0, 0, 1);
  float opacity = 0.5f;
  doc::ColorIndicates indicates = doc::ColorIndicates::maskedAreas;
  friend bool operator==(const ChannelM&, const ChannelM&) = default;
};

struct PatternM {
  std::string id;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SurfaceM surface;
  friend bool operator==(const PatternM&, const PatternM&) = default;
};

struct NamedPathM {
  std::string name;
  doc::vector::Path path;
  std::optional<std::string> psd_raw;
  friend bool operator==(const NamedPathM&, const NamedPathM&) = default;
};

struct CompAppearanceM {
  color::blend::BlendMode blend = color::blend::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  EffectsM effects;
  friend bool operator==(const CompAppearanceM&, const CompAppearanceM&) = default;
};
struct CompStateM {
  std::uint64_t layer = 0;
  std::optional<bool> visible;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  std::optional<CompAppearanceM> appearance;
  friend bool operator==(const CompStateM&, const CompStateM&) = default;
};
struct LayerCompM {
  std::uint32_t id = 0;
  std::string name;
  std::string comment;
  bool apply_visibility = false;
  bool apply_position = false;
  bool apply_appearance = false;
  std::vector<CompStateM> states;
  friend bool operator==(const LayerCompM&, const LayerCompM&) = default;
};

// [id, name, blob key] and [signature, key, blob key].
using PsdResourceM = std::tuple<std::uint16_t, std::string, std::string>;
using PsdGlobalBlockM = std::tuple<std::string, std::string, std::string>;

struct MetadataM {
  std::optional<std::string> xmp;
  std::optional<std::string> exif;
  std::vector<std::pair<std::string, std::string>> text;
  std::vector<PsdResourceM> psd_resources;
  std::vector<PsdGlobalBlockM> psd_global_blocks;
  friend bool operator==(const MetadataM&, const MetadataM&) = default;
};

// The document record.
struct DocM {
  std::uint64_t id = 0;
  std::string name;
  geom::Size size;
  float resolution_dpi = 72;
  color::ColorMode mode = color::ColorMode::Rgb;
  color::SampleType depth = color::SampleType::U8;
  std::optional<std::string> icc_profile;
  std::vector<LayerM> layers;
  std::vector<ChannelM> channels;
  doc::Guides guides;
  std::array<double, 2> ruler_origin{0, 0};
  std::optional<SurfaceM> selection;
  MetadataM metadata;
  doc::effects::GlobalLight global_light;
  std::vector<NamedPathM> paths;
  std::optional<doc::vector::Path> work_path;
  std::optional<doc::vector::ClippingPath> clipping_path;
  std::optional<ChannelM> quick_mask;
  bool quick_mask_unselected = false;
  std::vector<PatternM> patterns;
  std::optional<doc::mode::ColorTable> color_table;
  std::optional<doc::mode::Duotone> duotone;
  std::vector<LayerCompM> layer_comps;
  std::optional<std::uint32_t> last_applied_comp;
  std::optional<LayerCompM> last_document_state;
  doc::variables::Variables variables;
  std::optional<doc::video::Timeline> timeline;
  doc::FileEncoding file_encoding;
  doc::analysis::Measurement measurement;
  std::vector<doc::analysis::Note> notes;
  doc::text_styles::TextStyles text_styles;
  doc::slices::Slices slices;
  friend bool operator==(const DocM&, const DocM&) = default;
};

// The whole manifest.
struct Manifest {
  std::uint32_t format_version = FORMAT_VERSION;
  std::string generator{GENERATOR};
  DocM document;
  std::optional<std::string> thumbnail;
  std::optional<std::string> composite;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// ---- The text form ----

// The manifest as indented JSON text: two-space layout, keys in declaration order, floats in the
// shortest form of their own width, nothing after the closing brace. Records that hold a non-finite
// number should have been refused by the finite-number check first; such a number is written as null.
std::expected<std::string, FormatError> write_json(const Manifest& m);
// Any record in the same text form (the layout of a record standing at the top of a text).
std::string write_json_value(const base::json::Value& v);

// Counts bracket levels outside strings and refuses a text nested deeper than MAX_JSON_DEPTH, with
// "manifest JSON nested deeper than 367 levels".
std::expected<void, FormatError> scan_nesting(std::string_view text);

// The version rule on a parsed manifest: its "format_version" must be 1.
std::expected<void, FormatError> check_version(const base::json::Value& v);

// Reads manifest.json: nesting scan, parse, version check, then the records, the layer tree one layer
// at a time with each group's children read before the group itself.
std::expected<Manifest, FormatError> read_manifest(std::string_view text);

// Reads a list of layer records from parsed values, each layer's "content"."children" taken out and
// read first. The values are consumed.
std::expected<std::vector<LayerM>, FormatError> layers_from_json(std::vector<base::json::Value>&& values);
// Reads one layer from a parsed value whose children have been taken out and read already; a group
// receives `children`, any other content drops them.
std::expected<LayerM, FormatError> layer_from_json(const base::json::Value& value, std::vector<LayerM>&& children);

// Longest echo of a value from a file kept in an error text; longer values are cut at a character
// boundary and marked with "…", so a hostile file cannot make a huge message.
inline constexpr std::size_t MAX_ECHO = 128;
std::string clip_echo(std::string_view s, std::size_t max = MAX_ECHO);

}  // namespace format::manifest

// ---------------------------------------------------------------------------------------------------
// JSON forms of the records.

namespace base::json {

namespace manifest_detail {
using namespace format::manifest;
inline bool is_zero_u32(const std::uint32_t& v) { return v == 0; }
inline bool is_false(const bool& v) { return !v; }
bool is_default_blend_if(const doc::blend_if::BlendIf& b);
bool is_default_advanced(const doc::advanced::AdvancedBlending& a);
inline bool is_default_encoding(const doc::FileEncoding& e) { return e == doc::FileEncoding{}; }
inline bool has_no_slices(const doc::slices::Slices& s) { return s.list.empty(); }
template <class T>
bool is_empty_list(const std::vector<T>& v) {
  return v.empty();
}
inline color::Color red() { return color::Color::rgb(1, 0, 0, 1); }
inline float half() { return 0.5f; }
inline bool yes() { return true; }
inline doc::text::AntiAlias smooth() { return doc::text::AntiAlias::Smooth; }
}  // namespace manifest_detail

template <>
struct Form<format::manifest::TileRef> : RecordForm<format::manifest::TileRef> {
  using T = format::manifest::TileRef;
  static constexpr std::string_view name = "TileRef";
  static constexpr auto fields = std::make_tuple(field<&T::tx>("tx"), field<&T::ty>("ty"), field<&T::hash>("hash"));
};

template <>
struct Form<format::manifest::SurfaceM> : RecordForm<format::manifest::SurfaceM> {
  using T = format::manifest::SurfaceM;
  static constexpr std::string_view name = "SurfaceM";
  static constexpr auto fields =
      std::make_tuple(field<&T::format>("format"), field<&T::default_>("default"), field<&T::tiles>("tiles"));
};

template <>
struct Form<format::manifest::MaskM> : RecordForm<format::manifest::MaskM> {
  using T = format::manifest::MaskM;
  static constexpr std::string_view name = "MaskM";
  static constexpr auto fields =
      std::make_tuple(field<&T::surface>("surface"), field<&T::enabled>("enabled"), field<&T::linked>("linked"),
                      field<&T::density>("density"), field<&T::feather>("feather"));
};

template <>
struct Form<format::manifest::EffectsM> : RecordForm<format::manifest::EffectsM> {
  using T = format::manifest::EffectsM;
  static constexpr std::string_view name = "EffectsM";
  static constexpr auto fields =
      std::make_tuple(field<&T::enabled>("enabled"), field<&T::items>("items"), field<&T::psd_raw>("psd_raw"),
                      field<&T::reference>("reference").defaulted());
};

template <>
struct Form<format::manifest::SmartEmbeddedM> : RecordForm<format::manifest::SmartEmbeddedM> {
  using T = format::manifest::SmartEmbeddedM;
  static constexpr std::string_view name = "SmartSourceM::Embedded";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::file_name>("file_name"), field<&T::blob>("blob"));
};
template <>
struct Form<format::manifest::SmartLinkedM> : RecordForm<format::manifest::SmartLinkedM> {
  using T = format::manifest::SmartLinkedM;
  static constexpr std::string_view name = "SmartSourceM::Linked";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::path>("path"));
};
template <>
struct Form<format::manifest::SmartSourceKinds> : InternalUnionForm<format::manifest::SmartSourceKinds> {
  static constexpr std::string_view name = "SmartSourceM";
  static constexpr std::string_view tag = "kind";
  static constexpr bool index_tag = true;
  static constexpr auto cases = std::make_tuple(struct_case<format::manifest::SmartEmbeddedM>("embedded"),
                                                struct_case<format::manifest::SmartLinkedM>("linked"));
};
template <>
struct Form<format::manifest::SmartSourceM> : Form<format::manifest::SmartSourceKinds> {};

template <>
struct Form<format::manifest::FillCacheM> : RecordForm<format::manifest::FillCacheM> {
  using T = format::manifest::FillCacheM;
  static constexpr std::string_view name = "FillCacheM";
  static constexpr auto fields = std::make_tuple(field<&T::fill>("fill"), field<&T::surface>("surface"));
};

template <>
struct Form<format::manifest::VideoDataM> : RecordForm<format::manifest::VideoDataM> {
  using T = format::manifest::VideoDataM;
  static constexpr std::string_view name = "VideoDataM";
  static constexpr auto fields = std::make_tuple(
      field<&T::frames>("frames"),
      field<&T::original_frames>("original_frames").omitted_when(is_none<std::vector<format::manifest::SurfaceM>>),
      field<&T::source>("source"), field<&T::fps>("fps"), field<&T::show_altered>("show_altered").defaulted());
};

template <>
struct Form<format::manifest::RasterM> : RecordForm<format::manifest::RasterM> {
  using T = format::manifest::RasterM;
  static constexpr std::string_view name = "ContentM::Raster";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::surface>("surface"));
};
template <>
struct Form<format::manifest::GroupM> : RecordForm<format::manifest::GroupM> {
  using T = format::manifest::GroupM;
  static constexpr std::string_view name = "ContentM::Group";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::children>("children"), field<&T::expanded>("expanded"),
                                                 field<&T::artboard>("artboard").defaulted());
};
template <>
struct Form<format::manifest::AdjustmentM> : RecordForm<format::manifest::AdjustmentM> {
  using T = format::manifest::AdjustmentM;
  static constexpr std::string_view name = "ContentM::Adjustment";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::adjustment>("adjustment"));
};
template <>
struct Form<format::manifest::FillM> : RecordForm<format::manifest::FillM> {
  using T = format::manifest::FillM;
  static constexpr std::string_view name = "ContentM::Fill";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field<&T::fill>("fill"));
};
template <>
struct Form<format::manifest::TextM> : RecordForm<format::manifest::TextM> {
  using T = format::manifest::TextM;
  static constexpr std::string_view name = "ContentM::Text";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(
      field<&T::text>("text"), field<&T::font_family>("font_family"), field<&T::size_pt>("size_pt"),
      field<&T::color>("color"), field<&T::transform>("transform"), field<&T::cache>("cache"),
      field<&T::psd_raw>("psd_raw"), field<&T::runs>("runs").defaulted(),
      field<&T::paragraphs>("paragraphs").defaulted(), field<&T::shape>("shape").defaulted(),
      field<&T::orientation>("orientation").defaulted(),
      field<&T::antialias>("antialias").defaulted(manifest_detail::smooth), field<&T::warp>("warp").defaulted());
};
template <>
struct Form<format::manifest::ShapeM> : RecordForm<format::manifest::ShapeM> {
  using T = format::manifest::ShapeM;
  static constexpr std::string_view name = "ContentM::Shape";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(field<&T::fill>("fill"), field<&T::cache>("cache"), field<&T::psd_raw>("psd_raw"),
                      field<&T::path>("path").defaulted(), field<&T::stroke>("stroke").defaulted(),
                      field<&T::live>("live").defaulted());
};
template <>
struct Form<format::manifest::SmartM> : RecordForm<format::manifest::SmartM> {
  using T = format::manifest::SmartM;
  static constexpr std::string_view name = "ContentM::Smart";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(
      field<&T::contents_id>("contents_id"), field<&T::source>("source"), field<&T::transform>("transform"),
      field<&T::smart_filters>("smart_filters"), field<&T::cache>("cache"), field<&T::psd_raw>("psd_raw"),
      field<&T::filters_enabled>("filters_enabled").defaulted(manifest_detail::yes),
      field<&T::filter_mask>("filter_mask").defaulted(), field<&T::warp>("warp").defaulted(),
      field<&T::stack_mode>("stack_mode").defaulted(),
      field<&T::perspective>("perspective").defaulted().omitted_when(is_none<std::array<double, 9>>));
};
template <>
struct Form<format::manifest::ContentKinds> : InternalUnionForm<format::manifest::ContentKinds> {
  static constexpr std::string_view name = "ContentM";
  static constexpr std::string_view tag = "kind";
  static constexpr auto cases = std::make_tuple(
      struct_case<format::manifest::RasterM>("raster"), struct_case<format::manifest::GroupM>("group"),
      struct_case<format::manifest::AdjustmentM>("adjustment"), struct_case<format::manifest::FillM>("fill"),
      struct_case<format::manifest::TextM>("text"), struct_case<format::manifest::ShapeM>("shape"),
      struct_case<format::manifest::SmartM>("smart"));
};
template <>
struct Form<format::manifest::ContentM> : Form<format::manifest::ContentKinds> {};

template <>
struct Form<format::manifest::LayerM> : RecordForm<format::manifest::LayerM> {
  using T = format::manifest::LayerM;
  static constexpr std::string_view name = "LayerM";
  static constexpr auto fields = std::make_tuple(
      field<&T::id>("id"), field<&T::name>("name"), field<&T::visible>("visible"), field<&T::locks>("locks"),
      field<&T::blend>("blend"), field<&T::opacity>("opacity"), field<&T::fill_opacity>("fill_opacity"),
      field<&T::clipped>("clipped"), field<&T::mask>("mask"), field<&T::vector_mask>("vector_mask"),
      field<&T::effects>("effects"), field<&T::label>("label"), field<&T::content>("content"),
      field<&T::psd_blocks>("psd_blocks"), field<&T::psd_id>("psd_id"), field<&T::fill_cache>("fill_cache"),
      field<&T::link_group>("link_group").defaulted(),
      field<&T::excluded_channels>("excluded_channels").defaulted().omitted_when(manifest_detail::is_zero_u32),
      field<&T::blend_if>("blend_if").defaulted().omitted_when(manifest_detail::is_default_blend_if),
      field<&T::advanced>("advanced").defaulted().omitted_when(manifest_detail::is_default_advanced),
      field<&T::video>("video").defaulted());
};

template <>
struct Form<format::manifest::ChannelM> : RecordForm<format::manifest::ChannelM> {
  using T = format::manifest::ChannelM;
  static constexpr std::string_view name = "ChannelM";
  static constexpr auto fields = std::make_tuple(
      field<&T::name>("name"), field<&T::surface>("surface"), field<&T::spot>("spot").defaulted(),
      field<&T::color>("color").defaulted(manifest_detail::red),
      field<&T::opacity>("opacity").defaulted(manifest_detail::half), field<&T::indicates>("indicates").defaulted());
};

template <>
struct Form<format::manifest::PatternM> : RecordForm<format::manifest::PatternM> {
  using T = format::manifest::PatternM;
  static constexpr std::string_view name = "PatternM";
  static constexpr auto fields =
      std::make_tuple(field<&T::id>("id"), field<&T::name>("name"), field<&T::width>("width"),
                      field<&T::height>("height"), field<&T::surface>("surface"));
};

template <>
struct Form<format::manifest::NamedPathM> : RecordForm<format::manifest::NamedPathM> {
  using T = format::manifest::NamedPathM;
  static constexpr std::string_view name = "NamedPathM";
  static constexpr auto fields =
      std::make_tuple(field<&T::name>("name"), field<&T::path>("path"), field<&T::psd_raw>("psd_raw").defaulted());
};

template <>
struct Form<format::manifest::CompAppearanceM> : RecordForm<format::manifest::CompAppearanceM> {
  using T = format::manifest::CompAppearanceM;
  static constexpr std::string_view name = "CompAppearanceM";
  static constexpr auto fields =
      std::make_tuple(field<&T::blend>("blend"), field<&T::opacity>("opacity"),
                      field<&T::fill_opacity>("fill_opacity"), field<&T::effects>("effects"));
};
template <>
struct Form<format::manifest::CompStateM> : RecordForm<format::manifest::CompStateM> {
  using T = format::manifest::CompStateM;
  static constexpr std::string_view name = "CompStateM";
  static constexpr auto fields =
      std::make_tuple(field<&T::layer>("layer"), field<&T::visible>("visible").defaulted(),
                      field<&T::position>("position").defaulted(), field<&T::appearance>("appearance").defaulted());
};
template <>
struct Form<format::manifest::LayerCompM> : RecordForm<format::manifest::LayerCompM> {
  using T = format::manifest::LayerCompM;
  static constexpr std::string_view name = "LayerCompM";
  static constexpr auto fields = std::make_tuple(
      field<&T::id>("id"), field<&T::name>("name"), field<&T::comment>("comment").defaulted(),
      field<&T::apply_visibility>("apply_visibility"), field<&T::apply_position>("apply_position"),
      field<&T::apply_appearance>("apply_appearance"), field<&T::states>("states").defaulted());
};

template <>
struct Form<format::manifest::MetadataM> : RecordForm<format::manifest::MetadataM> {
  using T = format::manifest::MetadataM;
  static constexpr std::string_view name = "MetadataM";
  static constexpr auto fields = std::make_tuple(
      field<&T::xmp>("xmp"), field<&T::exif>("exif"),
      field<&T::text>("text").defaulted().omitted_when(manifest_detail::is_empty_list<std::pair<std::string, std::string>>),
      field<&T::psd_resources>("psd_resources"), field<&T::psd_global_blocks>("psd_global_blocks"));
};

template <>
struct Form<format::manifest::DocM> : RecordForm<format::manifest::DocM> {
  using T = format::manifest::DocM;
  static constexpr std::string_view name = "DocM";
  static constexpr auto fields = std::make_tuple(
      field<&T::id>("id"), field<&T::name>("name"), field<&T::size>("size"),
      field<&T::resolution_dpi>("resolution_dpi"), field<&T::mode>("mode"), field<&T::depth>("depth"),
      field<&T::icc_profile>("icc_profile"), field<&T::layers>("layers"), field<&T::channels>("channels"),
      field<&T::guides>("guides"), field<&T::ruler_origin>("ruler_origin").defaulted(),
      field<&T::selection>("selection"), field<&T::metadata>("metadata"), field<&T::global_light>("global_light"),
      field<&T::paths>("paths").defaulted(), field<&T::work_path>("work_path"),
      field<&T::clipping_path>("clipping_path"), field<&T::quick_mask>("quick_mask"),
      field<&T::quick_mask_unselected>("quick_mask_unselected").defaulted().omitted_when(manifest_detail::is_false),
      field<&T::patterns>("patterns").defaulted(), field<&T::color_table>("color_table"),
      field<&T::duotone>("duotone"), field<&T::layer_comps>("layer_comps").defaulted(),
      field<&T::last_applied_comp>("last_applied_comp"), field<&T::last_document_state>("last_document_state"),
      field<&T::variables>("variables").defaulted(), field<&T::timeline>("timeline"),
      field<&T::file_encoding>("file_encoding").defaulted().omitted_when(manifest_detail::is_default_encoding),
      field<&T::measurement>("measurement").defaulted(), field<&T::notes>("notes").defaulted(),
      field<&T::text_styles>("text_styles").defaulted(),
      field<&T::slices>("slices").defaulted().omitted_when(manifest_detail::has_no_slices));
};

template <>
struct Form<format::manifest::Manifest> : RecordForm<format::manifest::Manifest> {
  using T = format::manifest::Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields =
      std::make_tuple(field<&T::format_version>("format_version"), field<&T::generator>("generator"),
                      field<&T::document>("document"), field<&T::thumbnail>("thumbnail"),
                      field<&T::composite>("composite"));
};

}  // namespace base::json
