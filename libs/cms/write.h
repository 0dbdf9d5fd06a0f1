// The ICC writer: a profile as the bytes of an ICC profile of its own version and device link space,
// deterministic (fixed date, no profile ID) and with identical tag data stored once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cms/curve.h"
#include "cms/profile.h"

namespace cms::write {

// The whole profile. Never fails: a lookup table that its tag type cannot express is left out (see
// `encode_report` and `left_out` for which).
std::vector<std::uint8_t> encode(const profile::Profile& p);

// The encoding together with the signatures of the tables it left out ("A2B0", "B2A2", ...).
struct Report {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> left_out;
};
Report encode_report(const profile::Profile& p);
// The signatures of the tables `encode` would leave out, without encoding.
std::vector<std::string> left_out(const profile::Profile& p);

// One curve element ("curv" or "para"), unpadded.
std::vector<std::uint8_t> curve_elem(const curve::Curve& c);
// Appends the curve elements of a lutAtoB/lutBtoA curve set, each padded with zeros to 4 bytes.
void append_curves(std::vector<std::uint8_t>& out, std::span<const curve::Curve> curves);
// A multiLocalizedUnicodeType element with one "en"/"US" record.
std::vector<std::uint8_t> mluc(std::string_view text);
// A 20-byte XYZType element.
std::vector<std::uint8_t> xyz_type(double x, double y, double z);
// s15Fixed16Number: round(v * 65536), halves away from zero, saturated, NaN as 0.
std::int32_t s15fixed16(double v);

}  // namespace cms::write
