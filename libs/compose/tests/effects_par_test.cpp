#include "compose/effects_par.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "compose/effects_bevel.h"
#include "compose/effects_blur.h"
#include "compose/effects_dist.h"
#include "compose/effects_dt.h"
#include "compose/effects_edges.h"
#include "effects_test_shapes.h"

namespace {

using namespace compose::effects;

struct ProcessorGuard {
  explicit ProcessorGuard(std::optional<unsigned> n) { detail::override_processors(n); }
  ~ProcessorGuard() { detail::override_processors(std::nullopt); }
};

// Runs a pass over `units` units and returns how many distinct threads did work.
std::size_t threads_used(std::size_t work, std::size_t threshold, std::size_t units) {
  std::vector<int> out(units, 0);
  std::mutex m;
  std::set<std::thread::id> ids;
  par_units(work, threshold, std::span<int>(out), 1, std::span<char>(), 0, [] { return 0; },
            [&](int&, std::size_t i, std::span<int> p, std::span<char>) {
              p[0] = int(i) + 1;
              // Slow enough that every started worker takes a chunk.
              std::this_thread::sleep_for(std::chrono::microseconds(200));
              std::lock_guard g(m);
              ids.insert(std::this_thread::get_id());
            });
  for (std::size_t i = 0; i < units; ++i) EXPECT_EQ(out[i], int(i) + 1);
  return ids.size();
}

TEST(EffectsPar, ThreadCountFollowsWorkAndUnits) {
  ProcessorGuard g(16);
  EXPECT_EQ(pass_threads(65535, PAR_PIXELS), 1u);
  EXPECT_EQ(pass_threads(65536, PAR_PIXELS), 16u);
  EXPECT_EQ(pass_threads(2047, PAR_EDGE_PIXELS), 1u);
  EXPECT_EQ(pass_threads(2048, PAR_EDGE_PIXELS), 16u);
  EXPECT_EQ(threads_used(65535, PAR_PIXELS, 64), 1u);
  EXPECT_GT(threads_used(65536, PAR_PIXELS, 64), 1u);
  EXPECT_LE(threads_used(300000, PAR_PIXELS, 3), 3u);  // three rows, many columns
  {
    ProcessorGuard many(64);
    EXPECT_EQ(pass_threads(1 << 20, PAR_PIXELS), 16u);
  }
  ProcessorGuard unknown(0);
  EXPECT_EQ(pass_threads(1 << 20, PAR_PIXELS), 1u);
  EXPECT_EQ(threads_used(1 << 20, PAR_PIXELS, 64), 1u);
}

TEST(EffectsPar, EveryUnitOnceWithMatchingSecondOutput) {
  ProcessorGuard g(16);
  // 10 units of 7 (the last shorter) with a second output of 3 per unit that runs out early.
  std::vector<int> t(67, -1), r(20, -1);
  std::vector<int> calls(10, 0);
  std::mutex m;
  par_units(1 << 20, PAR_PIXELS, std::span<int>(t), 7, std::span<int>(r), 3, [] { return 0; },
            [&](int&, std::size_t u, std::span<int> tp, std::span<int> rp) {
              for (int& v : tp) v = int(u);
              for (int& v : rp) v = int(u);
              std::lock_guard l(m);
              ++calls[u];
              EXPECT_EQ(tp.size(), u == 9 ? 4u : 7u);
              EXPECT_EQ(rp.size(), u < 6 ? 3u : (u == 6 ? 2u : 0u));
            });
  for (int c : calls) EXPECT_EQ(c, 1);
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], int(i / 7));
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], int(i / 3));
}

TEST(EffectsPar, EmptyPassCallsNothingAndFaultsReachTheCaller) {
  ProcessorGuard g(16);
  int called = 0;
  par_units(1 << 20, PAR_PIXELS, std::span<int>(), 4, std::span<int>(), 0, [] { return 0; },
            [&](int&, std::size_t, std::span<int>, std::span<int>) { ++called; });
  EXPECT_EQ(called, 0);
  std::vector<int> t(1000);
  EXPECT_THROW(par_units(1 << 20, PAR_PIXELS, std::span<int>(t), 1, std::span<int>(), 0, [] { return 0; },
                         [&](int&, std::size_t u, std::span<int>, std::span<int>) {
                           if (u == 500) throw std::runtime_error("fault");
                         }),
               std::runtime_error);
}

TEST(EffectsPar, ScratchIsMadeOncePerWorker) {
  ProcessorGuard g(4);
  std::atomic<int> made{0};
  std::vector<int> t(4096);
  par_units(1 << 20, PAR_PIXELS, std::span<int>(t), 1, std::span<int>(), 0,
            [&] {
              ++made;
              return 0;
            },
            [](int&, std::size_t, std::span<int>, std::span<int>) {});
  EXPECT_LE(made.load(), 4);
}

// Every pass gives the same bits on one thread and on sixteen.
TEST(EffectsPar, PassesAreBitIdenticalToOneThread) {
  struct Result {
    NearestSeeds edt;
    std::vector<float> inside, outside;
    SharpEdges edges;
    Map blurred, local, moved;
    std::pair<Map, Map> bevel;
  };
  auto run = [](const Map& m) {
    Result r;
    std::vector<std::uint8_t> seeds(m.data.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = m.data[i] > COVERED;
    r.edt = edt_nearest(seeds, m.width, m.height);
    r.inside = dist_inside_by(m, false);
    r.outside = dist_outside_by(m, false);
    r.edges = sharp_edges(m);
    r.blurred = m;
    tent(r.blurred, 7.3f);
    r.local = local_coverage(m);
    r.moved = m.shifted(2.5, -1.25, 0.5f);
    doc::effects::Bevel b;
    b.style = doc::effects::BevelStyle::Emboss;
    b.technique = doc::effects::BevelTechnique::ChiselSoft;
    b.size = 6;
    b.depth = 1;
    r.bevel = bevel_maps(m, b, 120, 30, nullptr);
    return r;
  };
  // The large disc's border has over 2,048 edge pixels, so its normals are refined in parallel too.
  const Map big = fx_test::disc(1100, 520);
  EXPECT_GE(sharp_edges(big).edges.size(), PAR_EDGE_PIXELS);
  for (const Map& m : {fx_test::glyph(256), fx_test::noise(256, 257, 3), fx_test::disc(255, 90), big}) {
    Result one, many;
    {
      ProcessorGuard g(1);
      one = run(m);
    }
    {
      ProcessorGuard g(16);
      many = run(m);
    }
    EXPECT_EQ(one.edt.distance, many.edt.distance);
    EXPECT_EQ(one.edt.nearest, many.edt.nearest);
    EXPECT_EQ(one.inside, many.inside);
    EXPECT_EQ(one.outside, many.outside);
    EXPECT_EQ(one.edges.edges, many.edges.edges);
    EXPECT_EQ(one.edges.index_map, many.edges.index_map);
    EXPECT_EQ(one.blurred, many.blurred);
    EXPECT_EQ(one.local, many.local);
    EXPECT_EQ(one.moved, many.moved);
    EXPECT_EQ(one.bevel, many.bevel);
  }
}

}  // namespace
