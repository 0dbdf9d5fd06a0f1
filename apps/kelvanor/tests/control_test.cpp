#include "control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "test_util.h"

namespace kelvanor {
namespace {

EnvReader no_env() {
  return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

bool is_token(const std::string& t) {
  return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(ServerToken, SuppliedTokenIsCheckedAndLowerCased) {
  CommandLine cl;
  cl.control_token = std::string(64, 'A');
  auto t = server_token(cl, no_env());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->token, std::string(64, 'a'));
  EXPECT_EQ(t->source, TokenSource::Supplied);
  cl.control_token = "abc";
  EXPECT_FALSE(server_token(cl, no_env()));
}

TEST(ServerToken, GeneratedWhenNothingIsGiven) {
  auto t = server_token(CommandLine{}, no_env());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->source, TokenSource::Generated);
  EXPECT_TRUE(is_token(t->token));
  EXPECT_NE(t->token, server_token(CommandLine{}, no_env())->token);
}

TEST(ServerToken, TokenFileCreatedPrivateAndReadBack) {
  testing::TempDir dir;
  CommandLine cl;
  cl.control_token_file = (dir / "token").string();
  auto made = server_token(cl, no_env());
  ASSERT_TRUE(made) << made.error();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto again = server_token(cl, no_env());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->token, made->token);
  EXPECT_EQ(again->source, TokenSource::File);
}

TEST(ServerToken, TokenFileOthersCanReadIsRefused) {
  testing::TempDir dir;
  testing::write_file(dir / "token", std::string(64, '1'));
  ::chmod((dir / "token").c_str(), 0644);
  CommandLine cl;
  cl.control_token_file = (dir / "token").string();
  auto r = server_token(cl, no_env());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("other users can read or change it"), std::string::npos) << r.error();
  ::chmod((dir / "token").c_str(), 0600);
  EXPECT_TRUE(server_token(cl, no_env()));
  testing::write_file(dir / "token", "not a token");
  EXPECT_FALSE(server_token(cl, no_env()));
  std::filesystem::create_directory(dir / "folder");
  cl.control_token_file = (dir / "folder").string();
  EXPECT_FALSE(server_token(cl, no_env()));
}

TEST(ServerToken, EnvironmentServesWhenTheCommandLineIsSilent) {
  std::map<std::string, std::string> vars{{"KELVANOR_CONTROL_TOKEN", std::string(64, 'b')}};
  EnvReader env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  auto t = server_token(CommandLine{}, env);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->token, std::string(64, 'b'));
}

TEST(Workspace, RootsMustBeFolders) {
  testing::TempDir dir;
  EXPECT_TRUE(AuthorizedWorkspace::make(std::nullopt, std::nullopt));
  auto w = AuthorizedWorkspace::make(dir.path().string(), std::nullopt);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->read_root(), std::filesystem::canonical(dir.path()));
  testing::write_file(dir / "f", "");
  auto bad = AuthorizedWorkspace::make(std::nullopt, (dir / "f").string());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("write root ")) << bad.error();
}

}  // namespace
}  // namespace kelvanor
