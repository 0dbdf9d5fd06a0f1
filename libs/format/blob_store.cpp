#include "format/blob_store.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "base/blake3.h"
#include "base/pool.h"

namespace format::store {

namespace {

struct CCtxDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxDeleter {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

FormatError zstd_error(std::string_view name, std::string_view what) {
  return FormatError::corrupt(std::string(name) + ": zstd: " + std::string(what));
}

}  // namespace

std::string hash_bytes(std::span<const std::uint8_t> bytes) { return base::blake3::to_hex(base::blake3::hash(bytes)); }

bool is_hash(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::span<const std::uint8_t> Object::data() const {
  if (const auto* t = std::get_if<raster::TileRef>(&value)) return *t ? (*t)->bytes.span() : std::span<const std::uint8_t>{};
  const auto& b = std::get<SharedBytes>(value);
  return b ? std::span<const std::uint8_t>(*b) : std::span<const std::uint8_t>{};
}

std::vector<std::uint8_t> Object::compressed() const { return compress(data()); }

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bytes) {
  // One context per thread: compressing thousands of tiles should not allocate a context each time.
  thread_local std::unique_ptr<ZSTD_CCtx, CCtxDeleter> ctx(ZSTD_createCCtx());
  ZSTD_CCtx_reset(ctx.get(), ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_contentSizeFlag, 0);
  // The frame is written into a per-thread buffer of the worst-case size and copied out at its own
  // size: a writer keeps thousands of frames, which should not each hold the worst case.
  thread_local std::vector<std::uint8_t> scratch;
  scratch.resize(std::max(scratch.size(), ZSTD_compressBound(bytes.size())));
  const std::size_t n = ZSTD_compress2(ctx.get(), scratch.data(), scratch.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));  // only on a broken invariant
  return std::vector<std::uint8_t>(scratch.begin(), scratch.begin() + std::ptrdiff_t(n));
}

std::expected<std::vector<std::uint8_t>, FormatError> decompress_bounded(std::span<const std::uint8_t> data,
                                                                         std::uint64_t limit,
                                                                         std::optional<std::uint64_t> expected,
                                                                         std::string_view name) {
  // The header is judged before anything is allocated for the content.
  ZSTD_frameHeader h{};
  const std::size_t hr = ZSTD_getFrameHeader(&h, data.data(), data.size());
  if (ZSTD_isError(hr)) return std::unexpected(zstd_error(name, ZSTD_getErrorName(hr)));
  if (hr != 0) return std::unexpected(zstd_error(name, "truncated frame header"));
  if (h.frameType != ZSTD_frame) return std::unexpected(zstd_error(name, "not a Zstandard data frame"));
  if (h.windowSize > MAX_WINDOW)
    return std::unexpected(zstd_error(name, "Frame requires too much memory for decoding"));
  const std::size_t frame_size = ZSTD_findFrameCompressedSize(data.data(), data.size());
  if (ZSTD_isError(frame_size)) return std::unexpected(zstd_error(name, ZSTD_getErrorName(frame_size)));
  if (frame_size != data.size()) return std::unexpected(zstd_error(name, "data after the frame"));
  if (h.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) {
    if (expected && h.frameContentSize != *expected)
      return std::unexpected(FormatError::corrupt(std::string(name) + ": expected " + std::to_string(*expected) +
                                                  " bytes, got " + std::to_string(h.frameContentSize)));
    if (!expected && h.frameContentSize > limit)
      return std::unexpected(
          FormatError::limit_exceeded(std::string(name) + " exceeds " + std::to_string(limit) + " bytes"));
  }

  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  if (!ctx) return std::unexpected(zstd_error(name, "cannot create a decoder"));
  ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, 27);

  const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::vector<std::uint8_t> out;
  if (expected) out.reserve(static_cast<std::size_t>(std::min({limit, *expected, std::uint64_t{67108864}})));
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  std::size_t ret = 1;
  while (out.size() < cap) {
    const std::size_t before = out.size();
    const std::size_t room = out.capacity() > before ? out.capacity() - before : ZSTD_DStreamOutSize();
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(room, cap - before));
    out.resize(before + step);
    ZSTD_outBuffer o{out.data() + before, step, 0};
    const std::size_t in_before = in.pos;
    ret = ZSTD_decompressStream(ctx.get(), &o, &in);
    out.resize(before + o.pos);
    if (ZSTD_isError(ret)) return std::unexpected(zstd_error(name, ZSTD_getErrorName(ret)));
    if (ret == 0) break;
    if (o.pos == 0 && in.pos == in_before) return std::unexpected(zstd_error(name, "incomplete frame"));
  }
  if (expected) {
    if (out.size() != *expected)
      return std::unexpected(FormatError::corrupt(std::string(name) + ": expected " + std::to_string(*expected) +
                                                  " bytes, got " + std::to_string(out.size())));
  } else if (out.size() > limit) {
    return std::unexpected(
        FormatError::limit_exceeded(std::string(name) + " exceeds " + std::to_string(limit) + " bytes"));
  }
  if (ret != 0) return std::unexpected(zstd_error(name, "incomplete frame"));
  return out;
}

bool content_matches(std::span<const std::uint8_t> uncompressed, std::span<const std::uint8_t> stored,
                     std::string_view name) {
  auto r = decompress_bounded(stored, uncompressed.size(), uncompressed.size(), name);
  return r && std::equal(r->begin(), r->end(), uncompressed.begin(), uncompressed.end());
}

std::expected<std::vector<NamedBytes>, FormatError> par_compress(const std::vector<Named>& objects) {
  // Each object is one task on the pool and lands in its own slot, so the result does not depend on the
  // thread count or on which worker finished first.
  std::vector<NamedBytes> result(objects.size());
  std::atomic<bool> failed{false};
  base::pool::for_each(0, objects.size(), [&](std::size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      result[i] = NamedBytes{objects[i].first,
                             std::make_shared<const std::vector<std::uint8_t>>(objects[i].second.compressed())};
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
    }
  });
  if (failed.load()) return std::unexpected(worker_failure());
  return result;
}

FormatError worker_failure() {
  return FormatError::io_error(std::make_error_code(std::errc::io_error), "compression worker panicked");
}

}  // namespace format::store
