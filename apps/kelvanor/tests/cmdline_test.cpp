#include "cmdline.h"

#include <gtest/gtest.h>

#include <map>

#include "test_util.h"

namespace kelvanor {
namespace {

EnvReader env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

CommandLine parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  return parse_command_line(args, env_of(std::move(env)));
}

TEST(ParseControlPort, AcceptsTrimmedPlusAndRange) {
  struct Case {
    std::string text;
    std::optional<int> port;
  } cases[] = {{"8080", 8080}, {" +0 ", 0}, {"65535", 65535}, {"65536", {}}, {"-1", {}},
               {"", {}},       {"12a", {}}, {"+", {}},         {"0x10", {}}, {"99999999999999999999", {}}};
  for (const auto& c : cases) {
    auto r = parse_control_port("--control", c.text);
    if (c.port) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, *c.port);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), "--control: `" + c.text + "` is not a valid port (expected a number from 0 to 65535)");
    }
  }
}

TEST(CommandLine, LaterControlWinsAndBadValuesAreErrors) {
  EXPECT_EQ(parse({"--control", "8080", "--control", "9090"}).control_port, 9090);
  auto bad = parse({"--control", "abc"});
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_EQ(bad.errors[0], "--control: `abc` is not a valid port (expected a number from 0 to 65535)");
  auto missing = parse({"--control"});
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0], "--control: missing port value (expected `--control <port>`)");
}

TEST(CommandLine, EnvironmentPortErrorComesFirst) {
  auto cl = parse({"--control", "x", "--control", "9090"}, {{"KELVANOR_CONTROL_PORT", "nope"}});
  ASSERT_EQ(cl.errors.size(), 2u);
  EXPECT_EQ(cl.errors[0], "KELVANOR_CONTROL_PORT: `nope` is not a valid port (expected a number from 0 to 65535)");
  EXPECT_EQ(parse({}, {{"KELVANOR_CONTROL_PORT", "  "}}).errors.size(), 0u);
  EXPECT_EQ(parse({}, {{"KELVANOR_CONTROL_PORT", "\xff"}}).errors.size(), 0u);
}

TEST(CommandLine, OptionsTakeTheNextArgumentWhateverItIs) {
  auto cl = parse({"--control-token", "--safe-gpu"});
  EXPECT_EQ(cl.control_token, "--safe-gpu");
  EXPECT_FALSE(cl.safe_gpu);
  EXPECT_EQ(parse({"--control=8080"}).documents, std::vector<std::string>{"--control=8080"});
}

TEST(CommandLine, DocumentsSkippedAndUnreadableArguments) {
  auto cl = parse({"-psn_0_1234", "", "a.png", "--unknown", "b\xff.png"});
  EXPECT_EQ(cl.documents, (std::vector<std::string>{"", "a.png", "--unknown"}));
  EXPECT_EQ(cl.unreadable_arguments, std::vector<std::string>{"b\xEF\xBF\xBD.png"});
}

TEST(CommandLine, VersionStopsTheWalk) {
  auto cl = parse({"--control", "bad", "--version", "--control"});
  EXPECT_TRUE(cl.version);
  EXPECT_EQ(cl.errors.size(), 1u);  // found before, but not reported by the program
}

TEST(CommandLine, InWindowMenusVariable) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"no", true}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.value) env["KELVANOR_IN_WINDOW_MENUS"] = *c.value;
    EXPECT_EQ(parse({}, env).in_window_menus, c.on) << c.value.value_or("(unset)");
  }
  EXPECT_TRUE(parse({"--in-window-menus"}).in_window_menus);
}

TEST(CommandLine, RootOptionWithoutValueClearsTheEnvironment) {
  auto cl = parse({"--automation-read-root"}, {{"KELVANOR_AUTOMATION_READ_ROOT", "/tmp"}, {"KELVANOR_AUTOMATION_WRITE_ROOT", "/w"}});
  EXPECT_FALSE(cl.automation_read_root);
  EXPECT_EQ(cl.automation_write_root, "/w");
  EXPECT_EQ(parse({"--control-token-file", "/t", "--control-token-file"}).control_token_file, std::nullopt);
}

TEST(CommandLine, ControlTokenThatIsNotUnicode) {
  auto cl = parse({"--control-token", "ab\xfe"});
  ASSERT_EQ(cl.errors.size(), 1u);
  EXPECT_EQ(cl.errors[0], "--control-token: value is not valid Unicode (`ab\xEF\xBF\xBD`)");
}

// The real program: exit statuses and messages of the command line.
TEST(Program, CommandLineTable) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err_contains, out_starts;
  } cases[] = {
      {{"--version"}, {}, 0, "", "Razo Квелмо 0."},
      {{"--control", "bad", "--version"}, {}, 0, "", "Razo Квелмо "},
      {{"--control", "abc"}, {}, 2, "Razo Квелмо: --control: `abc` is not a valid port", ""},
      {{"--control"}, {}, 2, "Razo Квелмо: --control: missing port value (expected `--control <port>`)\n", ""},
      {{"--control", "9090"}, {"KELVANOR_CONTROL_PORT=x"}, 2, "Razo Квелмо: KELVANOR_CONTROL_PORT: `x` is not a valid port", ""},
      {{"--control", "1", "--control-token", "short"}, {}, 2,
       "Razo Квелмо: cannot configure control authentication: the control token must be 64 hexadecimal digits\n", ""},
      {{"--control", "1", "--automation-read-root", "/nonexistent/kv"}, {}, 2,
       "Razo Квелмо: cannot configure automation workspace: read root /nonexistent/kv:", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("KELVANOR_CONFIG_DIR=" + (dir / "data").string());
    auto r = testing::run(KELVANOR_EXE, c.args, env, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    if (!c.err_contains.empty()) EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    if (!c.out_starts.empty()) EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    if (c.status == 2) EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace kelvanor
