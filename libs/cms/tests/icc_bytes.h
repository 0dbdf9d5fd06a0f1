// Builds raw ICC bytes for reader tests: a header, a tag table and tag data, laid out as given.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace icc_test {

using Bytes = std::vector<std::uint8_t>;

inline void be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void be16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void sig(Bytes& b, const char* s) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(s[i]));
}
inline void s15(Bytes& b, double v) { be32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)))); }

inline Bytes xyz(double x, double y, double z) {
  Bytes b;
  sig(b, "XYZ ");
  be32(b, 0);
  s15(b, x);
  s15(b, y);
  s15(b, z);
  return b;
}
inline Bytes curv(std::vector<std::uint16_t> entries) {
  Bytes b;
  sig(b, "curv");
  be32(b, 0);
  be32(b, static_cast<std::uint32_t>(entries.size()));
  for (auto e : entries) be16(b, e);
  return b;
}

struct Tag {
  std::string sig;
  Bytes data;
  // Points at the data of an earlier tag instead (index into the tag list), when set.
  int same_as = -1;
};

// A profile with the given header fields and tags, each tag's data 4-byte aligned after the table.
inline Bytes profile(const char* cls, const char* space, const char* pcs, const std::vector<Tag>& tags,
                     std::uint32_t intent = 0, std::uint8_t version = 4) {
  Bytes b(128, 0);
  std::memcpy(b.data() + 12, cls, 4);
  std::memcpy(b.data() + 16, space, 4);
  std::memcpy(b.data() + 20, pcs, 4);
  std::memcpy(b.data() + 36, "acsp", 4);
  b[8] = version;
  b[64] = static_cast<std::uint8_t>(intent >> 24);
  b[65] = static_cast<std::uint8_t>(intent >> 16);
  b[66] = static_cast<std::uint8_t>(intent >> 8);
  b[67] = static_cast<std::uint8_t>(intent);
  be32(b, static_cast<std::uint32_t>(tags.size()));
  std::size_t at = 132 + 12 * tags.size();
  std::vector<std::pair<std::size_t, std::size_t>> placed;
  Bytes data;
  for (const auto& t : tags) {
    if (t.same_as >= 0) {
      placed.push_back(placed[t.same_as]);
      continue;
    }
    placed.push_back({at + data.size(), t.data.size()});
    data.insert(data.end(), t.data.begin(), t.data.end());
    while (data.size() % 4) data.push_back(0);
  }
  for (std::size_t i = 0; i < tags.size(); ++i) {
    sig(b, tags[i].sig.c_str());
    be32(b, static_cast<std::uint32_t>(placed[i].first));
    be32(b, static_cast<std::uint32_t>(placed[i].second));
  }
  b.insert(b.end(), data.begin(), data.end());
  std::uint32_t size = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return b;
}

// A lut16 ("mft2") tag: identity input and output tables of two entries, grid g, values given.
inline Bytes mft2(int in, int out, int g, const std::vector<std::uint16_t>& values, const double* matrix = nullptr,
                  int n_in = 2, int n_out = 2) {
  Bytes b;
  sig(b, "mft2");
  be32(b, 0);
  b.push_back(static_cast<std::uint8_t>(in));
  b.push_back(static_cast<std::uint8_t>(out));
  b.push_back(static_cast<std::uint8_t>(g));
  b.push_back(0);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) s15(b, matrix ? matrix[i] : id[i]);
  be16(b, static_cast<std::uint16_t>(n_in));
  be16(b, static_cast<std::uint16_t>(n_out));
  for (int c = 0; c < in; ++c)
    for (int i = 0; i < n_in; ++i) be16(b, static_cast<std::uint16_t>(i * 65535 / (n_in > 1 ? n_in - 1 : 1)));
  for (auto v : values) be16(b, v);
  for (int c = 0; c < out; ++c)
    for (int i = 0; i < n_out; ++i) be16(b, static_cast<std::uint16_t>(i * 65535 / (n_out > 1 ? n_out - 1 : 1)));
  return b;
}

}  // namespace icc_test
