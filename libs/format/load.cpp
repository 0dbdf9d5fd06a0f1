#include "format/load.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "base/pool.h"
#include "format/blob_store.h"
#include "format/read.h"

namespace format {

namespace store {

namespace {

std::string_view as_text(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::expected<void, FormatError> LoadFetch::count(std::uint64_t n) {
  total_ = n > std::numeric_limits<std::uint64_t>::max() - total_ ? std::numeric_limits<std::uint64_t>::max() : total_ + n;
  if (total_ > limits_.max_total_bytes)
    return std::unexpected(
        FormatError::limit_exceeded("bundle expands beyond " + std::to_string(limits_.max_total_bytes) + " bytes"));
  return {};
}

std::expected<convert::SharedBytes, FormatError> LoadFetch::blob(std::string_view hash) {
  if (auto it = cache_.find(std::string(hash)); it != cache_.end()) return it->second;
  if (!is_hash(hash))
    return std::unexpected(FormatError::corrupt("invalid blob hash `" + manifest::clip_echo(hash) + "`"));
  const std::string name = "blobs/" + std::string(hash) + ".zst";
  auto stored = source_.get(name, limits_.max_blob_bytes);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto bytes = decompress_bounded(*stored, limits_.max_blob_bytes, std::nullopt, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto c = count(bytes->size()); !c) return std::unexpected(c.error());
  if (hash_bytes(*bytes) != hash) return std::unexpected(FormatError::corrupt(name + ": content does not match its hash"));
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  cache_.emplace(std::string(hash), shared);
  return shared;
}

std::expected<std::vector<std::uint8_t>, FormatError> LoadFetch::read_tile(std::string_view hash,
                                                                           std::size_t length) const {
  const std::string name = "tiles/" + std::string(hash) + ".zst";
  const std::uint64_t n = length;
  auto stored = source_.get(name, n + n / 8 + 4096);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto bytes = decompress_bounded(*stored, n, n, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (hash_bytes(*bytes) != hash) return std::unexpected(FormatError::corrupt(name + ": content does not match its hash"));
  return bytes;
}

std::expected<std::vector<std::uint8_t>, FormatError> LoadFetch::tile(std::string_view hash, std::size_t length) {
  if (!is_hash(hash))
    return std::unexpected(FormatError::corrupt("invalid tile hash `" + manifest::clip_echo(hash) + "`"));
  if (auto c = count(length); !c) return std::unexpected(c.error());
  return read_tile(hash, length);
}

namespace {

std::string tile_key(std::string_view hash, std::size_t length) {
  return std::string(hash) + "/" + std::to_string(length);
}

// A batch is a few dozen tiles per thread, so that the pool stays busy while at most this much is
// decompressed ahead of the loader.
constexpr std::uint64_t BATCH_BYTES = 268435456;

}  // namespace

std::expected<raster::TileRef, FormatError> LoadFetch::tile_ref(std::string_view hash, std::size_t length) {
  if (!is_hash(hash))
    return std::unexpected(FormatError::corrupt("invalid tile hash `" + manifest::clip_echo(hash) + "`"));
  if (auto c = count(length); !c) return std::unexpected(c.error());
  const std::string key = tile_key(hash, length);
  auto it = ready_.find(key);
  if (it == ready_.end()) {
    if (auto at = planned_at_.find(key); at != planned_at_.end() && !plan_[at->second].started) {
      prefetch(at->second);
      it = ready_.find(key);
    }
  }
  if (it != ready_.end()) {
    auto r = std::move(it->second);
    ready_.erase(it);
    ready_bytes_ -= length;
    return r;
  }
  // Not planned, or planned but taken already (the same bytes in another sample type): read it now.
  auto bytes = read_tile(hash, length);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return raster::TileRef(raster::Tile{raster::TileBytes::copy_of(*bytes)});
}

void LoadFetch::prefetch(std::size_t first) {
  // The asked-for tile is counted already; the rest of the batch must fit in what the bound leaves, less
  // what waits decompressed from earlier batches.
  const std::uint64_t unused = limits_.max_total_bytes - total_;
  const std::uint64_t left = unused > std::numeric_limits<std::uint64_t>::max() - plan_[first].length
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : unused + plan_[first].length;
  const std::uint64_t room = std::min(left > ready_bytes_ ? left - ready_bytes_ : 0, BATCH_BYTES);
  std::vector<std::size_t> batch;
  std::uint64_t taken = 0;
  for (std::size_t i = first; i < plan_.size(); ++i) {
    if (plan_[i].started) continue;
    if (taken + plan_[i].length > room && !batch.empty()) break;
    if (taken + plan_[i].length > room) return;  // not even the asked-for tile: it is read alone
    taken += plan_[i].length;
    batch.push_back(i);
  }
  std::vector<std::optional<std::expected<raster::TileRef, FormatError>>> out(batch.size());
  base::pool::for_each(0, batch.size(), [&](std::size_t k) {
    const Planned& p = plan_[batch[k]];
    auto bytes = read_tile(p.hash, p.length);
    if (!bytes)
      out[k].emplace(std::unexpected(std::move(bytes.error())));
    else
      out[k].emplace(raster::TileRef(raster::Tile{raster::TileBytes::copy_of(*bytes)}));
  });
  for (std::size_t k = 0; k < batch.size(); ++k) {
    Planned& p = plan_[batch[k]];
    p.started = true;
    ready_.emplace(tile_key(p.hash, p.length), std::move(*out[k]));
    ready_bytes_ += p.length;
  }
}

namespace {

void plan_surface(const manifest::SurfaceM& s, std::vector<std::pair<std::string_view, std::size_t>>& out) {
  const std::size_t length = s.format.bytes_per_pixel() * raster::Tile::PIXELS;
  for (const auto& t : s.tiles)
    if (is_hash(t.hash)) out.emplace_back(t.hash, length);
}

// The loader's order: a group's children before the group, then content, mask, fill cache and frames.
void plan_layer(const manifest::LayerM& m, std::size_t depth,
                std::vector<std::pair<std::string_view, std::size_t>>& out) {
  if (depth > convert::MAX_GROUP_DEPTH) return;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, manifest::GroupM>) {
          for (const auto& child : c.children) plan_layer(child, depth + 1, out);
        } else if constexpr (std::is_same_v<C, manifest::RasterM>) {
          plan_surface(c.surface, out);
        } else if constexpr (requires { c.cache; }) {
          if (c.cache) plan_surface(*c.cache, out);
          if constexpr (requires { c.filter_mask; })
            if (c.filter_mask) plan_surface(c.filter_mask->surface, out);
        }
      },
      static_cast<const manifest::ContentKinds&>(m.content));
  if (m.mask) plan_surface(m.mask->surface, out);
  if (m.fill_cache) plan_surface(m.fill_cache->surface, out);
  if (m.video) {
    for (const auto& f : m.video->frames) plan_surface(f, out);
    if (m.video->original_frames)
      for (const auto& f : *m.video->original_frames) plan_surface(f, out);
  }
}

}  // namespace

void LoadFetch::plan(const manifest::DocM& m) {
  std::vector<std::pair<std::string_view, std::size_t>> order;
  for (const auto& l : m.layers) plan_layer(l, 0, order);
  for (const auto& c : m.channels) plan_surface(c.surface, order);
  if (m.quick_mask) plan_surface(m.quick_mask->surface, order);
  for (const auto& p : m.patterns) plan_surface(p.surface, order);
  if (m.selection) plan_surface(*m.selection, order);
  plan_.clear();
  planned_at_.clear();
  for (const auto& [hash, length] : order) {
    if (planned_at_.try_emplace(tile_key(hash, length), plan_.size()).second)
      plan_.push_back(Planned{std::string(hash), length, false});
  }
}

std::expected<manifest::Manifest, FormatError> read_manifest(ByteSource& source, std::uint64_t limit) {
  auto bytes = source.get("manifest.json", limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return manifest::read_manifest(as_text(*bytes));
}

std::expected<doc::Document, FormatError> load(ByteSource& source, const LoadLimits& limits) {
  auto bytes = source.get("manifest.json", limits.max_manifest_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // As convert::load_document, with the tiles planned between the checks and the conversion.
  auto m = manifest::read_manifest(as_text(*bytes));
  if (!m) return std::unexpected(std::move(m.error()));
  if (auto ok = convert::check_canvas(m->document, convert::CanvasLimits{limits.max_side, limits.max_pixels}); !ok)
    return std::unexpected(ok.error());
  LoadFetch fetch(source, limits);
  fetch.plan(m->document);
  convert::Loader loader(fetch, limits.keep_ids);
  return loader.document(m->document);
}

}  // namespace store

std::expected<doc::Document, FormatError> load_path_with(const std::filesystem::path& path, const LoadLimits& limits) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    store::DirSource src(path);
    return store::load(src, limits);
  }
  auto bytes = read::read_file_with(path, read::CHUNK);
  if (!bytes) return std::unexpected(bytes.error().format());
  return load_from_bytes_with(*bytes, limits);
}

std::expected<doc::Document, FormatError> load_from_bytes_with(std::span<const std::uint8_t> bytes,
                                                               const LoadLimits& limits) {
  auto reader = zip::ZipReader::open(bytes);
  if (!reader) return std::unexpected(std::move(reader.error()));
  store::ZipSource src(std::move(*reader));
  return store::load(src, limits);
}

}  // namespace format
