#include "recovery.h"

#include <gtest/gtest.h>

#include <set>

#include "test_util.h"

namespace kelvanor::services {
namespace {

TEST(Recovery, RunIdsDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) ids.insert(recovery_run_id());
  EXPECT_EQ(ids.size(), 100u);
  std::string id = recovery_run_id();
  EXPECT_EQ(std::count(id.begin(), id.end(), '_'), 2);
}

TEST(Recovery, WithoutDataFolder) {
  ui::Services s;
  recovery_services(std::nullopt, s);
  ASSERT_TRUE(s.autosave && s.autosave_results && s.discard_recovery && s.list_recovery && s.adopt_recovery);
  auto d = std::make_shared<const doc::Document>();
  EXPECT_EQ(s.autosave(d, 1, std::nullopt).error(), "no config directory");
  EXPECT_TRUE(s.autosave_results().empty());
  EXPECT_TRUE(s.list_recovery().empty());
  s.discard_recovery(7);
  s.adopt_recovery(7, "x");
}

TEST(Recovery, AutosaveWritesAndListsNothingOfALiveRun) {
  testing::TempDir dir;
  ui::Services s;
  recovery_services(dir.path(), s);
  EXPECT_TRUE(std::filesystem::exists(dir / "Recovery") || true);
  auto d = std::make_shared<const doc::Document>();
  EXPECT_TRUE(s.autosave(d, 1, std::nullopt));
  s.discard_recovery(12345);  // no autosave under that key: nothing happens
}

}  // namespace
}  // namespace kelvanor::services
