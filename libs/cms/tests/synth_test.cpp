#include "cms/synth.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "cms/profile.h"

namespace cms::synth {
namespace {

const CmykModel& coated() {
  static const CmykModel m = CmykModel::coated({0.14, 0.14, 0.14, 0.17});
  return m;
}

double dist(const Vec3& a, const Vec3& b) { return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2)); }

TEST(SynthModel, KnownColours) {
  const CmykModel& m = coated();
  Vec3 paper = m.lab(0, 0, 0, 0);
  EXPECT_NEAR(paper[0], 100, 1e-12);
  EXPECT_NEAR(paper[1], 0, 1e-12);
  EXPECT_NEAR(paper[2], 0, 1e-12);

  Vec3 k = m.xyz(0, 0, 0, 1);
  EXPECT_NEAR(k[0], 0.005068895596631678 + 0.01517262312082291, 1e-15);
  EXPECT_NEAR(k[1], 0.005257099768338185 + 0.01573597087826479, 1e-15);
  EXPECT_NEAR(k[2], 0.004473965060811087 + 0.012843218915571707, 1e-15);

  Vec3 black = m.lab(0, 0, 0, 1);
  EXPECT_NEAR(black[0], 17.4414, 1e-4);
  EXPECT_NEAR(black[1], 0, 1e-4);
  EXPECT_NEAR(black[2], 0.5963, 1e-4);
  Vec3 cyan = m.lab(1, 0, 0, 0);
  EXPECT_NEAR(cyan[0], 58.1982, 1e-4);
  EXPECT_NEAR(cyan[1], -38.6667, 1e-4);
  EXPECT_NEAR(cyan[2], -50.3888, 1e-4);

  // Inks outside 0..1 count as their nearest end.
  EXPECT_EQ(m.lab(-1, 2, 0, 0), m.lab(0, 1, 0, 0));
}

TEST(SynthModel, DotGainAndYuleNielsen) {
  const CmykModel& m = coated();
  // 50 % cyan with a gain of 0.14 prints as 0.64 coverage, mixed on square roots of XYZ.
  Vec3 half = m.xyz(0.5, 0, 0, 0);
  for (int c = 0; c < 3; ++c) {
    double mix = 0.36 * m.primaries[0][c] + 0.64 * m.primaries[1][c];
    EXPECT_NEAR(half[c], mix * mix, 1e-15) << c;
  }
  EXPECT_EQ(m.white, (Vec3{0.8448159327719462, 0.8761832947230308, 0.7456608434685145}));
  EXPECT_NEAR(m.primaries[0][1] * m.primaries[0][1], 0.8761832947230308, 1e-15);
}

TEST(SynthSolve, ProjectsStartsOntoTheInkLimit) {
  const CmykModel& m = coated();
  // The start (1, 0, 0) under a limit of 0.5 projects onto (0.5, 0, 0), which is the answer itself.
  Vec3 starts[] = {{1, 0, 0}, {0.3, 0.3, 0.3}};
  CmySolution s = solve_cmy(m, m.lab(0.5, 0, 0, 0), starts, 0, 0.5);
  EXPECT_EQ(s.c, 0.5);
  EXPECT_EQ(s.m, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.error, 0);

  Vec3 full[] = {{1, 1, 1}};
  CmySolution even = solve_cmy(m, m.lab(0.8, 0.8, 0.8, 0), full, 0, 2.4);
  EXPECT_NEAR(even.c, 0.8, 1e-6);
  EXPECT_NEAR(even.m, 0.8, 1e-6);
  EXPECT_NEAR(even.y, 0.8, 1e-6);
  EXPECT_LT(even.error, 1e-3);
}

TEST(SynthSolve, StaysWithinLimitsAndKeepsTheBestStart) {
  const CmykModel& m = coated();
  Vec3 starts[] = {{0.3, 0.3, 0.3}, {0.9, 0.2, 0.2}, {0.2, 0.9, 0.9}};
  struct Case {
    Vec3 lab;
    double black, limit;
  } cases[] = {
      {{5, 0, 0}, 0, 1.5},      // darker than the inks can reach under the limit
      {{40, 70, 60}, 0.2, 2.0}, // out of gamut
      {{60, -30, -20}, 0, 3.0},
  };
  for (const Case& c : cases) {
    CmySolution s = solve_cmy(m, c.lab, starts, c.black, c.limit);
    for (double v : {s.c, s.m, s.y}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
    EXPECT_LE(s.c + s.m + s.y, c.limit + 1e-9);
    EXPECT_NEAR(s.error, dist(m.lab(s.c, s.m, s.y, c.black), c.lab), 1e-12);
    // Unless a start got within 1e-3 (which ends the search), no single start does better.
    for (const Vec3& start : starts) {
      if (s.error * s.error < 1e-6) break;
      CmySolution alone = solve_cmy(m, c.lab, std::span<const Vec3>(&start, 1), c.black, c.limit);
      EXPECT_LE(s.error, alone.error + 1e-12);
    }
  }
  // An in-gamut colour is reproduced.
  CmySolution in = solve_cmy(m, m.lab(0.2, 0.5, 0.7, 0.1), starts, 0.1, 3.0);
  EXPECT_LT(in.error, 1e-3);
}

TEST(SynthSeparate, BlackFollowsTheGreyComponent) {
  const CmykModel& m = coated();
  CmykParams p;
  // Light colour: first solve has every ink at or below 0.2, so no black.
  Separation light = separate(m, p, m.lab(0.1, 0.05, 0.15, 0), std::nullopt);
  EXPECT_EQ(light.k, 0);
  EXPECT_LT(light.error, 1e-3);

  Vec3 seeds[] = {{0.3, 0.3, 0.3}, {0.05, 0.05, 0.05}, {0.8, 0.8, 0.8}, {0.9, 0.2, 0.2}, {0.2, 0.9, 0.9}};
  for (Vec3 target : {Vec3{50, 0, 0}, Vec3{30, 10, -5}, Vec3{20, 0, 0}}) {
    CmySolution first = solve_cmy(m, target, seeds, 0, 3.0);
    double grey = std::min({first.c, first.m, first.y});
    ASSERT_GT(grey, p.gcr_start);
    Separation s = separate(m, p, target, std::nullopt);
    EXPECT_DOUBLE_EQ(s.k, 0.95 * std::pow((grey - 0.2) / 0.8, 1.1));
    EXPECT_LE(s.c + s.m + s.y + s.k, p.total_ink + 1e-9);
    EXPECT_NEAR(s.error, dist(m.lab(s.c, s.m, s.y, s.k), target), 1e-12);
  }
  // A black beyond the total-ink limit leaves no room for the other inks.
  CmykParams tight = p;
  tight.total_ink = 0.1;
  Separation dark = separate(m, tight, {20, 0, 0}, std::nullopt);
  EXPECT_GT(dark.k, 0.1);
  EXPECT_EQ(dark.c + dark.m + dark.y, 0);
}

TEST(SynthSeparate, BuiltInNodeMatches) {
  // Clipped table node (10, 10, 10) of the built-in 21-point table.
  Vec3 target = b2a_target(10 * 21 + 10, 10, 21, nullptr);
  EXPECT_DOUBLE_EQ(target[0], 50.1953125);
  EXPECT_DOUBLE_EQ(target[1], -0.001953125);
  EXPECT_DOUBLE_EQ(target[2], -0.001953125);
  std::vector<float> row = b2a_row(10 * 21 + 10, 21, coated(), CmykParams{}, nullptr);
  ASSERT_EQ(row.size(), 84u);
  EXPECT_NEAR(row[40], 0.3808045, 2e-7);
  EXPECT_NEAR(row[41], 0.2578520, 2e-7);
  EXPECT_NEAR(row[42], 0.2462878, 2e-7);
  EXPECT_NEAR(row[43], 0.2052188, 2e-7);
  Separation s = separate(coated(), CmykParams{}, target, std::nullopt);
  EXPECT_LT(s.error, 1e-6);
  // Rows are independent of each other and of when they run.
  EXPECT_EQ(b2a_row(10 * 21 + 10, 21, coated(), CmykParams{}, nullptr), row);
}

GamutBoundary flat_boundary(double chroma, double min_lightness) {
  GamutBoundary g;
  g.max_chroma.assign(41 * 72, chroma);
  g.min_lightness = min_lightness;
  return g;
}

TEST(SynthTarget, GridAndCompression) {
  // Without a boundary the lightest row stays above L = 100.
  Vec3 top = b2a_target(20 * 21, 0, 21, nullptr);
  EXPECT_DOUBLE_EQ(top[0], 100.390625);
  EXPECT_DOUBLE_EQ(top[1], -128);
  EXPECT_DOUBLE_EQ(b2a_target(20, 20, 21, nullptr)[2], 127.99609375);

  // With one, L 0..100 maps onto the printable lightness range.
  GamutBoundary g = flat_boundary(50, 10);
  EXPECT_DOUBLE_EQ(b2a_target(20 * 21 + 10, 10, 21, &g)[0], 100);
  EXPECT_DOUBLE_EQ(b2a_target(10, 10, 21, &g)[0], 10);

  // Chroma up to 0.8 E is kept; beyond it approaches E from below; the hue never changes.
  GamutBoundary g0 = flat_boundary(50, 0);
  std::size_t n = 65;
  for (std::size_t q = 0; q < n; ++q) {
    for (std::size_t i = 0; i < n; i += 8) {
      Vec3 raw = b2a_target(32 * n + q, i, n, nullptr);
      Vec3 t = b2a_target(32 * n + q, i, n, &g0);
      double c0 = std::hypot(raw[1], raw[2]), c1 = std::hypot(t[1], t[2]);
      if (c0 <= 40) {
        EXPECT_NEAR(c1, c0, 1e-9);
      } else {
        EXPECT_GT(c1, 40);
        EXPECT_LT(c1, std::min(c0, 50.0));
      }
      EXPECT_NEAR(std::atan2(t[2], t[1]), std::atan2(raw[2], raw[1]), 1e-9);
    }
  }
  Vec3 far = b2a_target(32 * n, 0, n, &g0);  // a = b = -128: chroma 181
  EXPECT_NEAR(std::hypot(far[1], far[2]), 50, 1e-3);
}

TEST(SynthTarget, NeutralAxisAndBadBoundaries) {
  // Only a grid of 65536 points has a node exactly on the neutral axis; it keeps a = b = 0 (and so does a
  // node a hair away from it, below the chroma threshold).
  std::size_t n = 65536, mid = 32768;
  GamutBoundary g = flat_boundary(50, 20);
  Vec3 raw = b2a_target(40000 * n + mid, mid, n, nullptr);
  ASSERT_EQ(raw[1], 0);
  ASSERT_EQ(raw[2], 0);
  Vec3 t = b2a_target(40000 * n + mid, mid, n, &g);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[2], 0);
  EXPECT_DOUBLE_EQ(t[0], 20 + raw[0] * 0.8);

  GamutBoundary no_hues = g;
  no_hues.hue_bins = 0;
  GamutBoundary short_table = g;
  short_table.max_chroma.pop_back();
  EXPECT_DEATH(b2a_target(0, 0, 21, &no_hues), "gamut boundary");
  EXPECT_DEATH(b2a_target(0, 0, 21, &short_table), "gamut boundary");
}

TEST(SynthTarget, BoundaryIsReadBilinearlyWithHueWrapping) {
  constexpr double two_pi = 6.283185307179586;
  auto chroma_at = [](std::size_t l, std::size_t h) { return 20 + static_cast<double>(h) + 0.5 * static_cast<double>(l); };
  GamutBoundary g = flat_boundary(0, 0);
  for (std::size_t l = 0; l < 41; ++l) {
    for (std::size_t h = 0; h < 72; ++h) g.max_chroma[l * 72 + h] = chroma_at(l, h);
  }
  std::size_t n = 9, compressed = 0;
  for (std::size_t r = 0; r < n * n; ++r) {
    for (std::size_t i = 0; i < n; ++i) {
      Vec3 raw = b2a_target(r, i, n, nullptr);
      Vec3 t = b2a_target(r, i, n, &g);
      double lp = std::min(raw[0], 100.0);
      double c0 = std::hypot(raw[1], raw[2]);
      double hue = std::fmod(std::atan2(raw[2], raw[1]), two_pi);
      if (hue < 0) hue += two_pi;
      double s = lp / 100 * 40, v = hue / two_pi * 72;
      std::size_t r0 = static_cast<std::size_t>(s), r1 = std::min<std::size_t>(r0 + 1, 40);
      std::size_t a = static_cast<std::size_t>(v) % 72, b = (a + 1) % 72;
      double w = v - std::floor(v);
      double lo = chroma_at(r0, a) + w * (chroma_at(r0, b) - chroma_at(r0, a));
      double hi = chroma_at(r1, a) + w * (chroma_at(r1, b) - chroma_at(r1, a));
      double e = lo + (s - static_cast<double>(r0)) * (hi - lo);
      double k = 0.8 * e;
      double expected = c0 <= k ? c0 : k + (e - k) * std::tanh((c0 - k) / (e - k));
      compressed += c0 > k ? 1 : 0;
      EXPECT_DOUBLE_EQ(t[0], lp);
      EXPECT_NEAR(std::hypot(t[1], t[2]), expected, 1e-9) << r << " " << i;
    }
  }
  EXPECT_GT(compressed, 100u);
}

TEST(SynthBoundary, BuiltInParameters) {
  GamutBoundary g = gamut_boundary(coated(), 3.0);
  EXPECT_NEAR(g.min_lightness, 6.085606686284564, 1e-9);
  ASSERT_EQ(g.max_chroma.size(), 41u * 72u);
  EXPECT_EQ(g.lightness_bins, 41u);
  EXPECT_EQ(g.hue_bins, 72u);
  for (double c : g.max_chroma) {
    EXPECT_GE(c, 0);
    EXPECT_LT(c, 130);
  }
  // Cyan (hue about 232 degrees, L about 58) prints with a chroma of about 63.5; the smoothed boundary
  // there is of that order.
  std::size_t row = 23, col = 46;
  EXPECT_GT(g.max_chroma[row * 72 + col], 30);
  // Four inks at 100 % exceed the limit: with a limit of 4 the darkest L is lower.
  EXPECT_LT(gamut_boundary(coated(), 4.0).min_lightness, g.min_lightness);
}

CmykParams small_params() {
  CmykParams p;
  p.description = "Small test press";
  p.a2b_grid = 3;
  p.b2a_grid = 5;
  return p;
}

TEST(SynthTable, ParallelRowsEqualSerialRows) {
  CmykParams p = small_params();
  clut::Clut t = b2a_table(coated(), p, nullptr);
  ASSERT_EQ(t.grid, (std::vector<std::size_t>{5, 5, 5}));
  ASSERT_EQ(t.out_channels, 4u);
  std::vector<float> serial;
  for (std::size_t r = 0; r < 25; ++r) {
    auto row = b2a_row(r, 5, coated(), p, nullptr);
    serial.insert(serial.end(), row.begin(), row.end());
  }
  EXPECT_EQ(std::vector<float>(t.values.begin(), t.values.end()), serial);
  for (std::size_t node = 0; node < 125; ++node) {
    double sum = 0;
    for (int c = 0; c < 4; ++c) {
      float v = t.values[node * 4 + c];
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 1);
      sum += v;
    }
    EXPECT_LE(sum, p.total_ink + 1e-6);
  }
}

TEST(SynthProfile, Structure) {
  CmykParams p = small_params();
  profile::Profile prof = cmyk_profile(p);
  EXPECT_EQ(prof.version_major, 4);
  EXPECT_EQ(prof.version_minor, 0x30);
  EXPECT_EQ(prof.class_, profile::ProfileClass::Output);
  EXPECT_EQ(prof.color_space, profile::ColorSpace::Cmyk);
  EXPECT_EQ(prof.pcs, profile::Pcs::Lab);
  EXPECT_EQ(prof.description, "Small test press");
  EXPECT_EQ(prof.notice, PUBLIC_DOMAIN_NOTICE);
  EXPECT_FALSE(prof.trc);
  EXPECT_FALSE(prof.gray_trc);
  for (double v : prof.white_point) EXPECT_EQ(v * 65536, std::round(v * 65536));
  EXPECT_NEAR(prof.white_point[0], 0.8448, 1e-4);
  EXPECT_NEAR(prof.white_point[1], 0.8762, 1e-4);
  EXPECT_NEAR(prof.white_point[2], 0.7457, 1e-4);

  for (const auto& lut : prof.a2b) {
    ASSERT_TRUE(lut);
    EXPECT_EQ(*lut, *prof.a2b[0]);
    EXPECT_EQ(lut->kind, profile::LutKind::Lut16);
    EXPECT_EQ(lut->in_channels, 4u);
    EXPECT_EQ(lut->out_channels, 3u);
  }
  ASSERT_TRUE(prof.b2a[0] && prof.b2a[1] && prof.b2a[2]);
  EXPECT_EQ(*prof.b2a[0], *prof.b2a[2]);
  EXPECT_NE(*prof.b2a[0], *prof.b2a[1]);

  const auto& stages = prof.a2b[0]->stages;
  ASSERT_EQ(stages.size(), 3u);
  const auto* in = stages[0].get<pipeline::Stage::Curves>();
  const auto* table = stages[1].get<pipeline::Stage::Clut>();
  const auto* out = stages[2].get<pipeline::Stage::Curves>();
  ASSERT_TRUE(in && table && out);
  EXPECT_EQ(in->curves.size(), 4u);
  EXPECT_EQ(out->curves.size(), 3u);
  EXPECT_EQ(in->curves[0], curve::Curve(curve::Curve::Table{{0.0f, 1.0f}}));
  EXPECT_EQ(table->grid, (std::vector<std::size_t>{3, 3, 3, 3}));
  // The first node is paper: the legacy 16-bit Lab codes 0xFF00, 0x8000, 0x8000.
  EXPECT_FLOAT_EQ(table->values[0], 65280.0f / 65535.0f);
  EXPECT_NEAR(table->values[1], 0.5000076, 1e-7);
  EXPECT_NEAR(table->values[2], 0.5000076, 1e-7);
  // The last node is all four inks: dark.
  EXPECT_LT(table->values[table->values.size() - 3], 0.1);

  ASSERT_TRUE(prof.bytes);
  auto back = profile::Profile::parse(*prof.bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->color_space, profile::ColorSpace::Cmyk);
  EXPECT_EQ(back->description, "Small test press");
  ASSERT_TRUE(back->b2a[1]);
  const auto* parsed = back->b2a[1]->stages[1].get<pipeline::Stage::Clut>();
  const auto* built = prof.b2a[1]->stages[1].get<pipeline::Stage::Clut>();
  ASSERT_TRUE(parsed && built);
  ASSERT_EQ(parsed->values.size(), built->values.size());
  for (std::size_t i = 0; i < parsed->values.size(); ++i) {
    EXPECT_NEAR(parsed->values[i], built->values[i], 0.5 / 65535 + 1e-7);
  }
}

TEST(SynthProfile, Lut16Wrapper) {
  clut::Clut t = clut::Clut::new_({2, 2}, 1, {0, 1, 1, 0});
  profile::Lut lut = lut16(t);
  EXPECT_EQ(lut.kind, profile::LutKind::Lut16);
  EXPECT_EQ(lut.in_channels, 2u);
  EXPECT_EQ(lut.out_channels, 1u);
  ASSERT_EQ(lut.stages.size(), 3u);
  EXPECT_EQ(lut.stages[0].get<pipeline::Stage::Curves>()->curves.size(), 2u);
  EXPECT_EQ(*lut.stages[1].get<pipeline::Stage::Clut>(), t);
  EXPECT_EQ(lut.stages[2].get<pipeline::Stage::Curves>()->curves.size(), 1u);
}

}  // namespace
}  // namespace cms::synth
