#include "format/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <set>
#include <unordered_set>

#include "base/pool.h"
#include "format/preview.h"
#include "format/zip.h"

namespace format::store {

namespace fs = std::filesystem;

std::optional<std::string> TileMemo::find(const raster::TileRef& tile) const {
  const auto it = entries_.find(tile.get());
  if (it == entries_.end()) return std::nullopt;
  const raster::TileRef live = it->second.first.lock();
  if (!live || !(live == tile)) return std::nullopt;
  return it->second.second;
}

void TileMemo::record(const raster::TileRef& tile, std::string hash) {
  entries_.insert_or_assign(tile.get(), std::pair(raster::TileWeak(tile), std::move(hash)));
}

void TileMemo::prune() { std::erase_if(entries_, [](const auto& e) { return e.second.first.expired(); }); }

std::string Collect::blob(const SharedBytes& bytes) {
  const std::span<const std::uint8_t> data = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>{};
  std::string hash = hash_bytes(data);
  blobs.try_emplace(hash, bytes ? bytes : std::make_shared<const std::vector<std::uint8_t>>());
  return hash;
}

std::string Collect::tile(const color::PixelFormat&, const raster::TileRef& tile) {
  std::string hash;
  if (auto known = memo_ ? memo_->find(tile) : std::nullopt) {
    hash = std::move(*known);
  } else {
    hash = hash_bytes(tile ? tile->bytes.span() : std::span<const std::uint8_t>{});
    if (memo_) memo_->record(tile, hash);
  }
  tiles.try_emplace(hash, tile);
  return hash;
}

namespace {

// Lists the tiles of a document whose hash the memo does not know, each tile once, in the order the
// manifest meets them; it hashes nothing.
class GatherNew : public convert::Sink {
 public:
  explicit GatherNew(const TileMemo& memo) : memo_(memo) {}
  std::string blob(const SharedBytes&) override { return {}; }
  std::string tile(const color::PixelFormat&, const raster::TileRef& tile) override {
    if (tile && seen_.insert(tile.get()).second && !memo_.find(tile)) tiles.push_back(tile);
    return {};
  }

  std::vector<raster::TileRef> tiles;

 private:
  const TileMemo& memo_;
  std::unordered_set<const raster::Tile*> seen_;
};

}  // namespace

std::expected<std::unordered_map<std::string, SharedBytes>, FormatError> hash_new_tiles(
    const doc::Document& d, TileMemo& memo, const std::unordered_map<std::string, SharedBytes>* stored) {
  std::unordered_map<std::string, SharedBytes> fresh;
  GatherNew gather(memo);
  // A document the manifest refuses is left to the conversion, which reports why.
  if (!convert::doc_m(d, gather)) return fresh;
  const std::vector<raster::TileRef>& tiles = gather.tiles;
  std::vector<std::string> hashes(tiles.size());
  std::vector<SharedBytes> packed(tiles.size());
  std::atomic<bool> failed{false};
  // One task per tile: its bytes are read for the hash and, while still in cache, for the frame.
  base::pool::for_each(0, tiles.size(), [&](std::size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      const std::span<const std::uint8_t> bytes = tiles[i]->bytes.span();
      hashes[i] = hash_bytes(bytes);
      if (stored && !stored->contains("tiles/" + hashes[i] + ".zst"))
        packed[i] = std::make_shared<const std::vector<std::uint8_t>>(compress(bytes));
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
    }
  });
  if (failed.load()) return std::unexpected(worker_failure());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    memo.record(tiles[i], hashes[i]);
    if (packed[i]) fresh.try_emplace("tiles/" + hashes[i] + ".zst", std::move(packed[i]));
  }
  return fresh;
}

std::expected<Prepared, FormatError> KelvWriter::prepare(const doc::Document& d, const SaveOptions& options) {
  tile_hashes.prune();
  Collect sink(&tile_hashes);
  // Records, nesting check, finite-number check, text and its nesting scan.
  auto text = convert::manifest_text(d, sink, options.thumbnail.has_value(), options.composite.has_value());
  if (!text) return std::unexpected(std::move(text.error()));
  Prepared p;
  if (options.thumbnail) {
    auto png_bytes = png(*options.thumbnail);
    if (!png_bytes) return std::unexpected(std::move(png_bytes.error()));
    p.files.emplace_back("thumb.png", std::move(*png_bytes));
  }
  if (options.composite) {
    auto png_bytes = png(*options.composite);
    if (!png_bytes) return std::unexpected(std::move(png_bytes.error()));
    p.files.emplace_back("composite/preview.png", std::move(*png_bytes));
  }
  p.manifest = std::move(*text);
  for (auto& [hash, tile] : sink.tiles) p.objects.emplace("tiles/" + hash + ".zst", Object::tile(tile));
  for (auto& [hash, bytes] : sink.blobs) p.objects.emplace("blobs/" + hash + ".zst", Object::bytes(bytes));
  p.stats.tiles = sink.tiles.size();
  p.stats.blobs = sink.blobs.size();
  p.stats.manifest_bytes = p.manifest.size();
  return p;
}

std::expected<std::pair<std::vector<std::uint8_t>, SaveStats>, FormatError> KelvWriter::save_zip(
    const doc::Document& d, const SaveOptions& options) {
  tile_hashes.prune();
  auto fresh = hash_new_tiles(d, tile_hashes, &compressed);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  auto p = prepare(d, options);
  if (!p) return std::unexpected(std::move(p.error()));
  // What the tile pass did not compress: blobs, and tiles whose hash was already known.
  std::vector<Named> todo;
  for (const auto& [name, obj] : p->objects)
    if (!compressed.contains(name) && !fresh->contains(name)) todo.emplace_back(name, obj);
  auto done = par_compress(todo);
  if (!done) return std::unexpected(std::move(done.error()));
  for (auto& [name, bytes] : *done) fresh->try_emplace(std::move(name), std::move(bytes));

  std::unordered_map<std::string, SharedBytes> next;
  next.reserve(p->objects.size());
  std::vector<std::pair<const std::string*, const std::vector<std::uint8_t>*>> entries;
  entries.reserve(p->objects.size());
  SaveStats stats = p->stats;
  for (const auto& [name, obj] : p->objects) {
    SharedBytes bytes;
    if (auto it = compressed.find(name); it != compressed.end()) {
      bytes = it->second;
      if (obj.is_tile()) ++stats.tiles_reused;
    } else {
      auto f = fresh->find(name);
      bytes = f != fresh->end() ? f->second : std::make_shared<const std::vector<std::uint8_t>>(obj.compressed());
      ++(obj.is_tile() ? stats.tiles_written : stats.blobs_written);
    }
    entries.emplace_back(&name, bytes.get());
    next.emplace(name, std::move(bytes));
  }

  zip::ZipWriter w;
  // The archive is built in one buffer of its final size: growing it entry by entry would copy a
  // large document's bytes several times on the saving thread.
  std::uint64_t names = 13, data = p->manifest.size();
  for (const auto& [name, bytes] : p->files) names += name.size(), data += bytes.size();
  for (const auto& [name, bytes] : entries) names += name->size(), data += bytes->size();
  w.reserve(1 + p->files.size() + entries.size(), names, data);
  const auto text = std::span(reinterpret_cast<const std::uint8_t*>(p->manifest.data()), p->manifest.size());
  if (auto r = w.add("manifest.json", text); !r) return std::unexpected(r.error());
  for (const auto& [name, bytes] : p->files)
    if (auto r = w.add(name, bytes); !r) return std::unexpected(r.error());
  for (const auto& [name, bytes] : entries)
    if (auto r = w.add(*name, *bytes); !r) return std::unexpected(r.error());
  compressed = std::move(next);
  auto archive = std::move(w).finish();
  if (!archive) return std::unexpected(std::move(archive.error()));
  return std::pair(std::move(*archive), stats);
}

namespace {

FormatError errno_error(int e) { return FormatError::io_error(std::error_code(e, std::generic_category())); }

bool is_dir_nofollow(const fs::path& p, int* err = nullptr) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    if (err) *err = errno;
    return false;
  }
  return S_ISDIR(st.st_mode);
}


std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

enum class Check { Keep, Verify, Write };

// Reads a stored file for verification: nothing (write it again) when it is missing, not a regular file
// or larger than any frame of the object could be.
std::expected<std::optional<std::pair<std::vector<std::uint8_t>, FileSignature>>, FormatError> read_for_verify(
    const fs::path& target, std::uint64_t raw_len) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;
    return std::unexpected(errno_error(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const std::uint64_t limit = sat_add(sat_add(raw_len, raw_len / 8), 4096);
  if (std::uint64_t(st.st_size) > limit) return std::nullopt;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, std::uint64_t(st.st_size) + 1)));
  std::size_t got = 0;
  for (;;) {
    if (got == buf.size()) {
      if (buf.size() > limit) break;
      buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, buf.size() * 2 + 1)));
    }
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  if (got > limit) return std::nullopt;
  buf.resize(got);
  return std::pair(std::move(buf), signature_of(st));
}

}  // namespace

std::expected<SaveStats, FormatError> KelvWriter::save_dir(const doc::Document& d, const fs::path& path,
                                                           const SaveOptions& options) {
  // 1. The folder, created with its parents.
  fs::path normal;
  for (const auto& c : path.lexically_normal())
    if (!c.empty()) normal /= c;
  if (normal.empty()) normal = path;
  std::error_code ec;
  fs::create_directories(normal, ec);
  if (ec) return std::unexpected(FormatError::io_error(ec));
  // 2. Everything below is checked against the canonical root.
  const fs::path root = fs::canonical(normal, ec);
  if (ec) return std::unexpected(FormatError::io_error(ec));
  if (!is_dir_nofollow(root)) return std::unexpected(unsafe_bundle_dir(root));
  // 3.
  for (const char* sub : {"tiles", "blobs", "composite"}) {
    const fs::path p = root / sub;
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::unexpected(unsafe_bundle_dir(p));
    if (::stat(p.c_str(), &st) != 0) {
      if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno_error(errno));
    }
    if (!is_dir_nofollow(p)) return std::unexpected(unsafe_bundle_dir(p));
    const fs::path canon = fs::canonical(p, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
    if (canon != p) return std::unexpected(unsafe_bundle_entry(p));
  }
  // 4. Inventory of the stored files.
  std::set<std::string> existing;
  for (const char* sub : {"tiles", "blobs"}) {
    const fs::path folder = root / sub;
    if (!is_dir_nofollow(folder)) return std::unexpected(unsafe_bundle_dir(folder));
    const fs::path canon = fs::canonical(folder, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
    if (canon != folder) return std::unexpected(unsafe_bundle_entry(folder));
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(FormatError::io_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return std::unexpected(FormatError::io_error(ec));
      const std::string name = it->path().filename().native();
      if (!is_store_file_name(name)) continue;
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        return std::unexpected(errno_error(errno));
      }
      if (S_ISLNK(st.st_mode)) return std::unexpected(unsafe_bundle_entry(it->path()));
      if (S_ISREG(st.st_mode)) existing.insert(std::string(sub) + "/" + name);
    }
  }
  // 5.
  for (const char* f : {"manifest.json", "thumb.png", "composite/preview.png"})
    if (auto v = validate_bundle_file(root, root / f); !v) return std::unexpected(v.error());
  // 6. Tiles are hashed on the pool first, so that the conversion finds every hash in the memo.
  tile_hashes.prune();
  if (auto h = hash_new_tiles(d, tile_hashes, nullptr); !h) return std::unexpected(std::move(h.error()));
  auto p = prepare(d, options);
  if (!p) return std::unexpected(std::move(p.error()));
  // 7.
  if (!verified || verified->path != root) verified = DirectoryVerificationCache{root, {}, 0};
  if (verified->generation != std::numeric_limits<std::uint64_t>::max()) ++verified->generation;
  const std::uint64_t g = verified->generation;
  // 8. Files longest unverified are read back first, about one budget's worth per save.
  std::set<std::string> recheck;
  if (recheck_budget != 0) {
    std::vector<std::pair<std::uint64_t, std::string>> candidates;
    for (const auto& [name, v] : verified->files)
      if (p->objects.contains(name)) candidates.emplace_back(v.generation, name);
    std::sort(candidates.begin(), candidates.end());
    std::uint64_t total = 0;
    for (const auto& [gen, name] : candidates) {
      total = sat_add(total, verified->files.at(name).signature.size);
      if (!recheck.empty() && total > recheck_budget) break;
      recheck.insert(name);
      if (total > recheck_budget) break;
    }
  }
  // 9.
  SaveStats stats = p->stats;
  for (const auto& [name, obj] : p->objects) {
    const fs::path target = root / name;
    auto sig = path_signature(target);
    if (!sig) return std::unexpected(sig.error());
    Check action = Check::Write;
    if (existing.contains(name)) {
      const auto known = verified->files.find(name);
      const bool same = known != verified->files.end() && sig->has_value() && known->second.signature == **sig;
      action = same && !recheck.contains(name) ? Check::Keep : Check::Verify;
    }
    if (action == Check::Verify) {
      auto file = read_for_verify(target, obj.data().size());
      if (!file) return std::unexpected(file.error());
      if (*file && content_matches(obj.data(), (*file)->first, name)) {
        verified->files[name] = Verified{g, (*file)->second};
        action = Check::Keep;
      } else {
        action = Check::Write;
      }
    }
    if (action == Check::Keep) {
      if (obj.is_tile()) ++stats.tiles_reused;
      continue;
    }
    const std::vector<std::uint8_t> bytes = obj.compressed();
    if (auto w = write_bundle_file(root, target, bytes); !w) return std::unexpected(w.error());
    auto after = path_signature(target);
    if (after && *after)
      verified->files[name] = Verified{g, **after};
    else
      verified->files.erase(name);
    ++(obj.is_tile() ? stats.tiles_written : stats.blobs_written);
  }
  // 10.
  for (const auto& [name, bytes] : p->files)
    if (auto w = write_bundle_file(root, root / name, bytes); !w) return std::unexpected(w.error());
  // 11.
  auto gc = BundleGc::open(root);
  if (!gc) return std::unexpected(gc.error());
  // 12. A preview this save does not have goes; the loader never reads previews.
  for (const char* f : {"thumb.png", "composite/preview.png"}) {
    const bool has = std::any_of(p->files.begin(), p->files.end(), [&](const auto& e) { return e.first == f; });
    if (has) continue;
    if (auto v = validate_bundle_file(root, root / f); !v) return std::unexpected(v.error());
    auto r = remove_bundle_file(root, root / f, *gc);
    if (!r && r.error().io != std::make_error_code(std::errc::no_such_file_or_directory))
      return std::unexpected(r.error());
  }
  // 13. From here on the bundle describes the new document.
  const auto text = std::span(reinterpret_cast<const std::uint8_t*>(p->manifest.data()), p->manifest.size());
  if (auto w = write_bundle_file(root, root / "manifest.json", text); !w) return std::unexpected(w.error());
  // 14.
  for (const auto& name : existing) {
    if (p->objects.contains(name)) continue;
    if (remove_bundle_file(root, root / name, *gc)) ++stats.removed;
    verified->files.erase(name);
  }
  return stats;
}

}  // namespace format::store

namespace format {

std::expected<std::vector<std::uint8_t>, FormatError> save_to_bytes(const doc::Document& d, const SaveOptions& options) {
  store::KelvWriter w;
  auto r = w.save_zip(d, options);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->first);
}

}  // namespace format
