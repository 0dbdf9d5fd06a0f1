#include "format/zip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/utf8.h"

namespace format::zip {

namespace {

constexpr std::uint32_t LOCAL_SIG = 0x04034B50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014B50;
constexpr std::uint32_t END_SIG = 0x06054B50;
constexpr std::uint64_t FOUR_GIB = 4294967296ull;
constexpr std::uint16_t UTF8_FLAG = 0x0800;
constexpr std::uint16_t DOS_DATE_1980_01_01 = 0x0021;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                      : a * b;
}

void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, std::uint16_t(x));
  put16(v, std::uint16_t(x >> 16));
}

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// Raw deflate (no zlib or gzip wrapper), stopping once more than max bytes came out.
std::expected<std::vector<std::uint8_t>, std::string> inflate_raw(std::span<const std::uint8_t> in,
                                                                  std::uint64_t reserve, std::uint64_t max) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::unexpected(std::string("cannot start the deflate decoder"));
  struct Guard {
    z_stream* z;
    ~Guard() { inflateEnd(z); }
  } guard{&z};
  const std::uint64_t cap = sat_add(max, 1);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(reserve));
  const std::uint8_t* next = in.data();
  std::size_t left = in.size();
  constexpr std::size_t STEP = 1 << 20;
  for (;;) {
    if (z.avail_in == 0 && left > 0) {
      const auto take = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = take;
      next += take;
      left -= take;
    }
    const std::uint64_t room = cap - out.size();
    if (room == 0) return out;  // more than max: the caller reports the wrong size
    const std::size_t grow = static_cast<std::size_t>(std::min<std::uint64_t>(room, STEP));
    const std::size_t before = out.size();
    out.resize(before + grow);
    z.next_out = out.data() + before;
    z.avail_out = static_cast<uInt>(grow);
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.resize(before + (grow - z.avail_out));
    if (rc == Z_STREAM_END) return out;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) return std::unexpected(std::string("deflate stream ends early"));
    if (rc == Z_BUF_ERROR) continue;
    return std::unexpected(std::string(z.msg ? z.msg : "invalid deflate stream"));
  }
}

}  // namespace

std::expected<std::uint16_t, FormatError> u16_at(const std::uint8_t* b, std::size_t len, std::uint64_t off) {
  if (off > len || len - off < 2) return std::unexpected(FormatError::corrupt("truncated zip"));
  return std::uint16_t(b[off] | b[off + 1] << 8);
}

std::expected<std::uint32_t, FormatError> u32_at(const std::uint8_t* b, std::size_t len, std::uint64_t off) {
  if (off > len || len - off < 4) return std::unexpected(FormatError::corrupt("truncated zip"));
  return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
         std::uint32_t(b[off + 3]) << 24;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // libdeflate's folding CRC measured faster than zlib's on this code's tile-sized entries.
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::expected<ZipReader, FormatError> ZipReader::open(std::span<const std::uint8_t> archive) {
  const std::uint8_t* b = archive.data();
  const std::size_t len = archive.size();
  if (len < 22) return std::unexpected(FormatError::corrupt("not a zip archive (too short)"));

  // The end record sits at most 65,535 comment bytes before the end.
  const std::size_t lowest = len > 65557 ? len - 65557 : 0;
  std::size_t end = 0;
  bool found = false;
  for (std::size_t pos = len - 22 + 1; pos-- > lowest;) {
    if (*u32_at(b, len, pos) == END_SIG) {
      end = pos;
      found = true;
      break;
    }
  }
  if (!found) return std::unexpected(FormatError::corrupt("zip end-of-central-directory not found"));

  const auto cd_size = u32_at(b, len, end + 12);
  const auto cd_off = u32_at(b, len, end + 16);
  const auto total = u16_at(b, len, end + 10);
  if (!cd_size || !cd_off || !total) return std::unexpected(FormatError::corrupt("truncated zip"));
  const std::uint64_t cd_end = std::uint64_t(*cd_off) + *cd_size;
  if (cd_end > end) return std::unexpected(FormatError::corrupt("zip central directory out of range"));

  ZipReader r;
  r.data_ = archive;
  r.entries_.reserve(std::min<std::size_t>(len / 46, *total));
  std::uint64_t cur = *cd_off;
  for (std::uint32_t i = 0; i < *total; ++i) {
    if (cur + 46 > cd_end) return std::unexpected(FormatError::corrupt("truncated zip central directory entry"));
    if (*u32_at(b, len, cur) != CENTRAL_SIG)
      return std::unexpected(FormatError::corrupt("bad zip central directory entry"));
    const std::uint16_t flags = *u16_at(b, len, cur + 8);
    Entry e;
    e.method = *u16_at(b, len, cur + 10);
    e.crc32 = *u32_at(b, len, cur + 16);
    e.compressed_size = *u32_at(b, len, cur + 20);
    e.size = *u32_at(b, len, cur + 24);
    const std::uint16_t n = *u16_at(b, len, cur + 28);
    const std::uint16_t x = *u16_at(b, len, cur + 30);
    const std::uint16_t c = *u16_at(b, len, cur + 32);
    const std::uint32_t local = *u32_at(b, len, cur + 42);
    if (cur + 46 + n > cd_end) return std::unexpected(FormatError::corrupt("zip entry name out of range"));
    e.name = base::utf8::lossy(archive.subspan(static_cast<std::size_t>(cur + 46), n));
    if (flags & 1) return std::unexpected(FormatError::unsupported("encrypted zip entries"));
    const std::uint64_t next = cur + 46 + n + x + c;
    if (next > cd_end) return std::unexpected(FormatError::corrupt("zip central directory entry out of range"));

    const auto sig = u32_at(b, len, local);
    if (!sig) return std::unexpected(sig.error());
    if (*sig != LOCAL_SIG) return std::unexpected(FormatError::corrupt("bad zip local header"));
    const auto ln = u16_at(b, len, std::uint64_t(local) + 26);
    const auto lx = u16_at(b, len, std::uint64_t(local) + 28);
    if (!ln) return std::unexpected(ln.error());
    if (!lx) return std::unexpected(lx.error());
    e.data_offset = std::uint64_t(local) + 30 + *ln + *lx;
    if (e.data_offset + e.compressed_size > len)
      return std::unexpected(FormatError::corrupt("zip entry " + quoted(e.name) + " out of range"));
    r.entries_.push_back(std::move(e));
    cur = next;
  }
  r.index_.reserve(r.entries_.size());
  for (std::size_t i = 0; i < r.entries_.size(); ++i) r.index_.try_emplace(r.entries_[i].name, i);
  return r;
}

const Entry* ZipReader::find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::expected<std::vector<std::uint8_t>, FormatError> ZipReader::read(const Entry& e, std::uint64_t max) const {
  if (e.size > max)
    return std::unexpected(FormatError::limit_exceeded("zip entry " + quoted(e.name) + " is " +
                                                       std::to_string(e.size) + " bytes (max " + std::to_string(max) +
                                                       ")"));
  const std::uint64_t end = sat_add(e.data_offset, e.compressed_size);
  if (end == std::numeric_limits<std::uint64_t>::max() || end > data_.size())
    return std::unexpected(FormatError::corrupt("zip entry " + quoted(e.name) + " out of range"));
  const auto raw = data_.subspan(static_cast<std::size_t>(e.data_offset), static_cast<std::size_t>(e.compressed_size));
  std::vector<std::uint8_t> out;
  if (e.method == 0) {
    out.assign(raw.begin(), raw.end());
  } else if (e.method == 8) {
    const std::uint64_t reserve = std::min({sat_mul(e.compressed_size, 1032), e.size, std::uint64_t{67108864}});
    auto r = inflate_raw(raw, reserve, max);
    if (!r) return std::unexpected(FormatError::corrupt("zip entry " + quoted(e.name) + ": " + r.error()));
    out = std::move(*r);
  } else {
    return std::unexpected(FormatError::unsupported("zip compression method " + std::to_string(e.method) + " for " +
                                                    quoted(e.name)));
  }
  if (out.size() != e.size || out.size() > max)
    return std::unexpected(FormatError::corrupt("zip entry " + quoted(e.name) + " has wrong size"));
  if (crc32(out) != e.crc32)
    return std::unexpected(FormatError::corrupt("zip entry " + quoted(e.name) + " failed its CRC check"));
  return out;
}

std::expected<std::vector<std::uint8_t>, FormatError> ZipReader::read_by_name(std::string_view name,
                                                                              std::uint64_t max) const {
  const Entry* e = find(name);
  if (!e) return std::unexpected(FormatError::corrupt("missing " + quoted(name)));
  return read(*e, max);
}

std::expected<void, FormatError> ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data) {
  if (count_ == 65535) return std::unexpected(FormatError::unsupported("more than 65535 zip entries (ZIP64 not supported)"));
  if (data.size() >= FOUR_GIB) return std::unexpected(FormatError::unsupported("zip entry over 4 GiB"));
  if (out_.size() >= FOUR_GIB) return std::unexpected(FormatError::unsupported("zip over 4 GiB"));
  // The length field is 16 bits; a longer name would be written cut short and misread.
  if (name.size() > 65535) return std::unexpected(FormatError::unsupported("zip entry name over 65535 bytes"));
  const std::uint32_t crc = crc32(data);
  const auto offset = static_cast<std::uint32_t>(out_.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  const auto n = static_cast<std::uint16_t>(name.size());

  put32(out_, LOCAL_SIG);
  put16(out_, 20);
  put16(out_, UTF8_FLAG);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, DOS_DATE_1980_01_01);
  put32(out_, crc);
  put32(out_, size);
  put32(out_, size);
  put16(out_, n);
  put16(out_, 0);
  out_.insert(out_.end(), name.begin(), name.end());
  out_.insert(out_.end(), data.begin(), data.end());

  put32(central_, CENTRAL_SIG);
  put16(central_, 20);
  put16(central_, 20);
  put16(central_, UTF8_FLAG);
  put16(central_, 0);
  put16(central_, 0);
  put16(central_, DOS_DATE_1980_01_01);
  put32(central_, crc);
  put32(central_, size);
  put32(central_, size);
  put16(central_, n);
  put16(central_, 0);
  put16(central_, 0);
  put16(central_, 0);
  put16(central_, 0);
  put32(central_, 0);
  put32(central_, offset);
  central_.insert(central_.end(), name.begin(), name.end());
  ++count_;
  return {};
}

void ZipWriter::reserve(std::size_t entries, std::uint64_t names, std::uint64_t data) {
  if (entries > 65535 || names > entries * 65535 || data >= FOUR_GIB) return;
  // Each entry has a local header of 30 bytes and a central one of 46, both followed by its name; the
  // end record takes 22.
  const std::uint64_t central = entries * 46 + names;
  out_.reserve(static_cast<std::size_t>(out_.size() + data + names + entries * 30 + central + 22));
  central_.reserve(static_cast<std::size_t>(central_.size() + central));
}

std::expected<std::vector<std::uint8_t>, FormatError> ZipWriter::finish() && {
  const std::uint64_t cd_off = out_.size();
  if (cd_off >= FOUR_GIB || central_.size() >= FOUR_GIB)
    return std::unexpected(FormatError::unsupported("zip over 4 GiB"));
  std::vector<std::uint8_t> out = std::move(out_);
  out.reserve(out.size() + central_.size() + 22);
  out.insert(out.end(), central_.begin(), central_.end());
  put32(out, END_SIG);
  put16(out, 0);
  put16(out, 0);
  put16(out, count_);
  put16(out, count_);
  put32(out, static_cast<std::uint32_t>(central_.size()));
  put32(out, static_cast<std::uint32_t>(cd_off));
  put16(out, 0);
  return out;
}

}  // namespace format::zip
