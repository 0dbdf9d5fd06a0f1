// Kelvanor's entry point: reads the environment and the command line, settles the data folder and the log,
// guards the GPU start-up, runs the window loop and relaunches on the CPU after an early GPU failure.
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "app_dirs.h"
#include "cmdline.h"
#include "control.h"
#include "crash_guard.h"
#include "engine/build_info.h"
#include "gpu_startup.h"
#include "logging.h"
#include "platform/window_loop.h"
#include "startup.h"
#include "ui_state.h"

namespace fs = std::filesystem;

namespace {

void say(const std::string& text) { std::fprintf(stderr, "Razo Квелмо: %s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvanor;
  platform::install();
  std::vector<std::string> argv_all(argv, argv + argc);
  EnvReader env = process_env();

  logging::install(logging::filter_text_from_env());
  crash_guard::install_hook();

  CommandLine cl = parse_command_line(std::span(argv_all).subspan(argv_all.empty() ? 0 : 1), env);
  if (cl.version) {
    std::printf("Razo Квелмо %s\n", engine::build_info::long_version().c_str());
    return 0;
  }
  if (!cl.errors.empty()) {
    for (const auto& e : cl.errors) say(e);
    return 2;
  }

  const app_dirs::DataDir& data = app_dirs::current();
  if (data.path) logging::open_file(*data.path);

  std::optional<ControlSetup> control;
  if (cl.control_port) {
    auto token = server_token(cl, env);
    if (!token) {
      say(fmt::format("cannot configure control authentication: {}", token.error()));
      return 2;
    }
    if (token->source == TokenSource::File) {
      say(fmt::format("control token file: {}", token->file.string()));
    } else if (token->source == TokenSource::Supplied) {
      say("using supplied control token");
      // Another local user can read a command line in the process list; the environment and a private
      // file cannot be read that way.
      if (cl.control_token)
        say("--control-token shows the token to every user of this machine; prefer --control-token-file or "
            "KELVANOR_CONTROL_TOKEN");
    }
    auto workspace = AuthorizedWorkspace::make(cl.automation_read_root, cl.automation_write_root);
    if (!workspace) {
      say(fmt::format("cannot configure automation workspace: {}", workspace.error()));
      return 2;
    }
    control = ControlSetup{token->token, *cl.control_port, std::move(*workspace)};
  }

  StartupState st;
  st.argv = argv_all;
  st.command_line = std::move(cl);
  st.control = std::move(control);
  return run_startup(std::move(st));
}
