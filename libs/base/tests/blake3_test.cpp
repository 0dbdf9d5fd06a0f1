#include "base/blake3.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using base::blake3::Hasher;

std::string hex(std::span<const std::uint8_t> b) {
  static constexpr char d[] = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i % 251);
  return v;
}

// The published suite: inputs whose byte i is i mod 251 at the suite's lengths, 131 output bytes in each
// mode, with its key and context string. The expected texts in the data file were written by b3sum
// (tests/data/make_blake3_vectors.sh).
struct Vector {
  std::size_t len;
  std::string hash;
  std::string keyed;
  std::string derive;
};
constexpr char KEY[] = "whats the Elephant's name? Elli.";
constexpr char CONTEXT[] = "BLAKE3 2019-12-27 16:29:52 test vectors context";

const std::vector<Vector>& vectors() {
  static const std::vector<Vector> v = [] {
    std::vector<Vector> out;
    std::ifstream in(KV_SOURCE_DIR "/libs/base/tests/data/blake3_vectors.txt");
    Vector row;
    while (in >> row.len >> row.hash >> row.keyed >> row.derive) out.push_back(row);
    return out;
  }();
  return v;
}

// Both routines must agree with the vectors: the widest one the machine has and the portable one.
class Blake3Backend : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { base::blake3::force_portable(GetParam()); }
  void TearDown() override { base::blake3::force_portable(false); }
};

std::string xof(const Hasher& h, std::size_t len = 131) {
  std::vector<std::uint8_t> out(len);
  h.finalize(out);
  return hex(out);
}

TEST_P(Blake3Backend, MatchesReferenceVectorsInEveryMode) {
  // Every length of the suite, from the empty input to 100 chunks.
  ASSERT_EQ(vectors().size(), 35u);
  std::span<const std::uint8_t, 32> key(reinterpret_cast<const std::uint8_t*>(KEY), 32);
  for (const auto& v : vectors()) {
    SCOPED_TRACE(v.len);
    const auto input = pattern(v.len);
    EXPECT_EQ(xof(Hasher().update(input)), v.hash);
    EXPECT_EQ(xof(Hasher::keyed(key).update(input)), v.keyed);
    EXPECT_EQ(xof(Hasher::derive_key(CONTEXT).update(input)), v.derive);
    // The 32-byte digest is the start of the extendable output.
    EXPECT_EQ(base::blake3::to_hex(base::blake3::hash(input)), v.hash.substr(0, 64));
  }
}

TEST_P(Blake3Backend, AnySplitOfTheInputGivesTheSameHash) {
  const auto input = pattern(20000);
  const auto whole = base::blake3::hash(input);
  for (std::size_t step : {1u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 5000u, 8192u}) {
    SCOPED_TRACE(step);
    Hasher h;
    for (std::size_t i = 0; i < input.size(); i += step)
      h.update(std::span(input).subspan(i, std::min(step, input.size() - i)));
    EXPECT_EQ(h.finalize(), whole);
  }
  // Finalising does not end the hasher.
  Hasher h;
  h.update(std::span(input).first(3000));
  (void)h.finalize();
  h.update(std::span(input).subspan(3000));
  EXPECT_EQ(h.finalize(), whole);
}

INSTANTIATE_TEST_SUITE_P(Paths, Blake3Backend, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "portable" : "best"; });

TEST(Blake3, KnownShortInputs) {
  EXPECT_EQ(base::blake3::to_hex(base::blake3::hash({})),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(base::blake3::to_hex(Hasher().update("abc").finalize()),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

// b3sum is an independent oracle: random contents at sizes around every block, chunk and tree boundary,
// in the three modes and with longer output, read through a pipe from the command.
std::string run(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(Blake3, AgreesWithB3sumOnRandomFiles) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("kv_blake3_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "in.bin", key_file = dir / "key.bin";
  std::mt19937_64 rng(42);
  std::vector<std::size_t> sizes = {0,     1,     63,    64,    65,    1023,  1024,        1025,
                                    2047,  2048,  2049,  8191,  8192,  8193,  16 * 1024 + 1, 17 * 1024,
                                    65536, 65537, 1000000, 3 * 1024 * 1024 + 17};
  for (int i = 0; i < 12; ++i) sizes.push_back(rng() % 300000);
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = std::uint8_t(rng());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(n));
    std::array<std::uint8_t, 32> key;
    for (auto& b : key) b = std::uint8_t(rng());
    std::ofstream(key_file, std::ios::binary).write(reinterpret_cast<const char*>(key.data()), 32);
    const std::string context = "kelvanor test " + std::to_string(n);
    const std::string f = " '" + file.string() + "'";

    EXPECT_EQ(base::blake3::to_hex(base::blake3::hash(data)), run("b3sum --no-names" + f));
    EXPECT_EQ(xof(Hasher().update(data), 200), run("b3sum --no-names --length 200" + f));
    EXPECT_EQ(xof(Hasher::keyed(key).update(data), 32),
              run("b3sum --no-names --keyed" + f + " < '" + key_file.string() + "'"));
    EXPECT_EQ(xof(Hasher::derive_key(context).update(data), 32),
              run("b3sum --no-names --derive-key '" + context + "'" + f));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
