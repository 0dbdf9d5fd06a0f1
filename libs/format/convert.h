// Conversion between a document and its manifest records, in both directions. Pixels and byte payloads
// leave through a `Sink` while saving and come back through a `Fetch` while loading; the records keep
// only their keys. A `Loader` is the state of one load: the id maps and the tiles already fetched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doc/document.h"
#include "format/error.h"
#include "format/manifest.h"
#include "raster/surface.h"

namespace format::convert {

using SharedBytes = doc::SharedBytes;

// Receives the payloads of one save. Keys identify content: equal bytes give equal keys, and the load's
// Fetch accepts the key for the same bytes. Neither operation fails.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual std::string blob(const SharedBytes& bytes) = 0;
  virtual std::string tile(const color::PixelFormat& format, const raster::TileRef& tile) = 0;
};

// Gives back the payloads of one load by the keys read from the manifest. A tile answer holds exactly
// `length` bytes; a blob asked for twice may be the same shared buffer.
class Fetch {
 public:
  virtual ~Fetch() = default;
  virtual std::expected<std::vector<std::uint8_t>, FormatError> tile(std::string_view key, std::size_t length) = 0;
  virtual std::expected<SharedBytes, FormatError> blob(std::string_view key) = 0;
  // The tile as the loader keeps it, with the same answers as `tile`; this form copies its bytes. A
  // fetcher that decodes tiles ahead, on other threads, hands them over without a copy.
  virtual std::expected<raster::TileRef, FormatError> tile_ref(std::string_view key, std::size_t length);
};

// ---- Keys and hexadecimal text ----

// Lowercase hexadecimal, two digits per byte.
std::string hex(std::span<const std::uint8_t> bytes);
// Either case; odd length or any other character fails with "bad hex `{}`".
std::expected<std::vector<std::uint8_t>, FormatError> unhex(std::string_view s);
// Exactly four bytes from eight digits ("bad 4-byte key `{}`" otherwise).
std::expected<std::array<std::uint8_t, 4>, FormatError> key4(std::string_view s);

// ---- Saving ----

// Every stored tile goes to the sink, in the surface's tile order; the default pixel is re-encoded.
manifest::SurfaceM surface_m(const raster::Surface& s, Sink& sink);
manifest::EffectsM effects_m(const doc::Effects& e, Sink& sink);
manifest::LayerM layer_m(const doc::Layer& layer, Sink& sink);
manifest::ChannelM channel_m(const doc::AlphaChannel& c, Sink& sink);
manifest::PatternM pattern_m(const doc::pattern::Pattern& p, Sink& sink);
manifest::NamedPathM named_path_m(const doc::vector::NamedPath& p, Sink& sink);
manifest::LayerCompM comp_m(const doc::comps::LayerComp& c, Sink& sink);
manifest::MetadataM metadata_m(const doc::Metadata& m, Sink& sink);

// Layer groups may nest 100 deep: groups at levels 1 to 100 may hold children.
inline constexpr std::size_t MAX_GROUP_DEPTH = 100;
std::expected<void, FormatError> check_nesting(const std::vector<doc::Layer>& layers);
// The document record; fails only when layer groups nest too deeply, before the sink sees anything.
std::expected<manifest::DocM, FormatError> doc_m(const doc::Document& d, Sink& sink);

// What a save writes as manifest.json: the records, the finite-number check, the text and the
// nesting scan of the text, in that order. Nothing of it is kept on failure.
std::expected<std::string, FormatError> manifest_text(const doc::Document& d, Sink& sink, bool thumbnail = false,
                                                      bool composite = false);

// ---- Loading ----

struct CanvasLimits {
  std::uint32_t max_side = 300000;
  std::uint64_t max_pixels = 90000000000ull;
};
// "canvas size {}x{} is empty", "canvas {}x{} exceeds {} pixels per side", "canvas {}x{} exceeds {} pixels".
std::expected<void, FormatError> check_canvas(const manifest::DocM& m, const CanvasLimits& limits = {});

// Layer-to-layer distance within which a load keeps the ids of its file; files further ahead of the
// id counter are loaded with fresh ids.
inline constexpr std::uint64_t MAX_ID_LEAD = 10000000;

class Loader {
 public:
  Loader(Fetch& fetch, bool keep_ids) : fetch(fetch), keep_ids(keep_ids) {}

  Fetch& fetch;
  std::unordered_map<std::uint64_t, doc::LayerId> layer_ids;       // file id -> loaded id
  std::unordered_map<std::uint64_t, std::uint64_t> contents_ids;   // file contents id -> loaded
  std::unordered_map<std::string, std::uint64_t> linked_contents;  // linked path -> contents id
  std::unordered_map<color::SampleType, std::unordered_map<std::string, raster::TileRef>> shared_tiles;
  bool keep_ids = true;

  std::expected<raster::Surface, FormatError> surface(const manifest::SurfaceM& m);
  std::expected<std::optional<raster::Surface>, FormatError> opt_surface(const std::optional<manifest::SurfaceM>& m);
  std::expected<doc::Effects, FormatError> effects(const manifest::EffectsM& m);
  std::expected<doc::Layer, FormatError> layer(const manifest::LayerM& m, std::size_t depth);
  std::expected<doc::Layer, FormatError> layer_with(const manifest::LayerM& m, std::vector<doc::Layer>&& children);
  std::expected<doc::AlphaChannel, FormatError> channel(const manifest::ChannelM& m);
  std::expected<doc::pattern::Pattern, FormatError> pattern(const manifest::PatternM& m);
  std::expected<doc::vector::NamedPath, FormatError> named_path(const manifest::NamedPathM& m);
  std::expected<doc::comps::LayerComp, FormatError> comp(const manifest::LayerCompM& m);
  std::expected<doc::Metadata, FormatError> metadata(const manifest::MetadataM& m);
  // The whole document; call once per loader, after the canvas checks.
  std::expected<doc::Document, FormatError> document(const manifest::DocM& m);

  // Raises `max` to the largest layer id and contents id in `layers` and below.
  static std::expected<void, FormatError> max_ids(const std::vector<manifest::LayerM>& layers, std::size_t depth,
                                                  std::uint64_t& max);

 private:
  std::uint64_t fresh_id();
  std::expected<doc::LayerMask, FormatError> mask(const manifest::MaskM& m);
  std::expected<doc::LayerContent, FormatError> content(const manifest::ContentM& m,
                                                        std::vector<doc::Layer>&& children);
  // Loaded layer ids of this load, so that a file repeating an id cannot give two layers one id.
  std::unordered_set<std::uint64_t> used_layer_ids_;
};

// A whole load from the text of manifest.json: read, canvas checks, then the document.
std::expected<doc::Document, FormatError> load_document(std::string_view text, Fetch& fetch, bool keep_ids = true,
                                                        const CanvasLimits& limits = {});

}  // namespace format::convert
