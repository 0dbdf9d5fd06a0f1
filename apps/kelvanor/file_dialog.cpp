#include "file_dialog.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <random>
#include <system_error>
#include <thread>

#include "base/utf8.h"
#include "logging.h"

extern char** environ;

namespace kelvanor::services {

namespace fs = std::filesystem;
using namespace ui::file_dialog;

namespace {

constexpr std::size_t kMaxPickerOutput = 4 << 20;

std::string lossy(std::string_view s) {
  return base::utf8::lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// ---- The desktop portal over D-Bus ----

struct DBusErr {
  DBusError e;
  DBusErr() { dbus_error_init(&e); }
  ~DBusErr() { dbus_error_free(&e); }
  bool set() const { return dbus_error_is_set(&e); }
};

void append_variant_bool(DBusMessageIter* dict, const char* key, bool value) {
  DBusMessageIter entry, var;
  dbus_bool_t b = value;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &var);
  dbus_message_iter_append_basic(&var, DBUS_TYPE_BOOLEAN, &b);
  dbus_message_iter_close_container(&entry, &var);
  dbus_message_iter_close_container(dict, &entry);
}

void append_variant_string(DBusMessageIter* dict, const char* key, const std::string& value) {
  DBusMessageIter entry, var;
  const char* s = value.c_str();
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &var);
  dbus_message_iter_append_basic(&var, DBUS_TYPE_STRING, &s);
  dbus_message_iter_close_container(&entry, &var);
  dbus_message_iter_close_container(dict, &entry);
}

// A byte string ending in NUL: the portal's form of a path, which may hold any byte.
void append_variant_bytes(DBusMessageIter* dict, const char* key, const std::string& value) {
  DBusMessageIter entry, var, arr;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &var);
  dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "y", &arr);
  std::string z = value + '\0';
  const char* p = z.data();
  dbus_message_iter_append_fixed_array(&arr, DBUS_TYPE_BYTE, &p, static_cast<int>(z.size()));
  dbus_message_iter_close_container(&var, &arr);
  dbus_message_iter_close_container(&entry, &var);
  dbus_message_iter_close_container(dict, &entry);
}

void append_filters(DBusMessageIter* dict, const std::vector<Filter>& filters) {
  DBusMessageIter entry, var, arr;
  const char* key = "filters";
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &var);
  dbus_message_iter_open_container(&var, DBUS_TYPE_ARRAY, "(sa(us))", &arr);
  for (const auto& f : filters) {
    DBusMessageIter st, globs;
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &st);
    const char* name = f.name.c_str();
    dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&st, DBUS_TYPE_ARRAY, "(us)", &globs);
    for (const auto& e : f.extensions) {
      DBusMessageIter g;
      dbus_uint32_t kind = 0;  // a glob pattern
      std::string pattern = "*." + e;
      const char* pp = pattern.c_str();
      dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &g);
      dbus_message_iter_append_basic(&g, DBUS_TYPE_UINT32, &kind);
      dbus_message_iter_append_basic(&g, DBUS_TYPE_STRING, &pp);
      dbus_message_iter_close_container(&globs, &g);
    }
    dbus_message_iter_close_container(&st, &globs);
    dbus_message_iter_close_container(&arr, &st);
  }
  dbus_message_iter_close_container(&var, &arr);
  dbus_message_iter_close_container(&entry, &var);
  dbus_message_iter_close_container(dict, &entry);
}

// The "uris" of a Response's results.
std::vector<std::string> uris_of(DBusMessageIter* results) {
  std::vector<std::string> out;
  if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return out;
  DBusMessageIter dict;
  dbus_message_iter_recurse(results, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, var;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::strcmp(key, "uris") != 0 || !dbus_message_iter_next(&entry)) continue;
    dbus_message_iter_recurse(&entry, &var);
    if (dbus_message_iter_get_arg_type(&var) != DBUS_TYPE_ARRAY) continue;
    DBusMessageIter arr;
    dbus_message_iter_recurse(&var, &arr);
    for (; dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRING; dbus_message_iter_next(&arr)) {
      const char* s = nullptr;
      dbus_message_iter_get_basic(&arr, &s);
      out.emplace_back(s);
    }
  }
  return out;
}

std::string random_token() {
  std::random_device rd;
  return fmt::format("kelvanor{:08x}{:08x}", rd(), rd());
}

// ---- zenity ----

struct ChildOutput {
  int status = -1;
  std::string out;
};

std::expected<ChildOutput, std::string> run_child(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int r = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (r != 0) {
    ::close(fds[0]);
    return std::unexpected(std::string(std::strerror(r)));
  }
  ChildOutput co;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (co.out.size() < kMaxPickerOutput) co.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  co.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return co;
}

}  // namespace

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  if (!uri.starts_with("file://")) return std::nullopt;
  uri.remove_prefix(7);
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  uri.remove_prefix(slash);
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%') {
      auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      int a = i + 1 < uri.size() ? hex(uri[i + 1]) : -1, b = i + 2 < uri.size() ? hex(uri[i + 2]) : -1;
      if (a < 0 || b < 0) return std::nullopt;
      char decoded = static_cast<char>(a * 16 + b);
      if (decoded == '\0') return std::nullopt;
      out += decoded;
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

PickPlan pick_plan(const FileDialogRequest& request, const std::optional<ui::FrameHandle>& frame) {
  PickPlan plan;
  if (frame && !frame->parent_window.empty()) plan.parent_window = frame->parent_window;
  if (auto* open = std::get_if<OpenRequest>(&request)) {
    plan.kind = open->multiple ? PickPlan::Kind::OpenMultiple : PickPlan::Kind::Open;
    plan.start_folder = open->dir;
    plan.filters = open_filters(open->extensions);
  } else if (auto* folder = std::get_if<FolderRequest>(&request)) {
    plan.kind = PickPlan::Kind::Folder;
    plan.start_folder = folder->dir;
  } else {
    const auto& save = std::get<SaveRequest>(request);
    plan.kind = PickPlan::Kind::Save;
    fs::path p(save.path);
    plan.filters = save_filters(suggested_extension(p));
    if (p.has_filename()) plan.default_name = lossy(p.filename().string());
    std::string parent = p.parent_path().string();
    if (!parent.empty() && base::utf8::valid({reinterpret_cast<const std::uint8_t*>(parent.data()), parent.size()})) {
      std::error_code ec;
      if (fs::is_directory(parent, ec)) plan.start_folder = parent;
    }
  }
  return plan;
}

std::optional<FileDialogAnswer> answer_for(const FileDialogRequest& request, const PickResult& result) {
  if (!result) return FileDialogAnswer{Failed{result.error()}};
  if (!*result || (*result)->empty()) return std::nullopt;
  const auto& paths = **result;
  std::vector<std::string> texts;
  for (const auto& p : paths) texts.push_back(lossy(p));
  if (std::holds_alternative<OpenRequest>(request)) {
    if (!std::get<OpenRequest>(request).multiple) texts.resize(1);
    return FileDialogAnswer{Paths{std::move(texts)}};
  }
  if (std::holds_alternative<FolderRequest>(request)) return FileDialogAnswer{ChosenFolder{texts.front()}};
  return FileDialogAnswer{SaveTo{texts.front()}};
}

PickResult pick_with_portal(const PickPlan& plan) {
  DBusErr err;
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &err.e);
  if (conn == nullptr) return std::unexpected(fmt::format("unavailable: no session bus ({})", err.set() ? err.e.message : "?"));
  dbus_connection_set_exit_on_disconnect(conn, false);
  struct Closer {
    DBusConnection* c;
    ~Closer() {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
  } closer{conn};

  std::string token = random_token();
  std::string sender = dbus_bus_get_unique_name(conn);
  std::string sender_path = sender.substr(sender.starts_with(':') ? 1 : 0);
  for (char& c : sender_path)
    if (c == '.') c = '_';
  std::string request_path = "/org/freedesktop/portal/desktop/request/" + sender_path + "/" + token;
  std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + request_path + "'";
  dbus_bus_add_match(conn, rule.c_str(), &err.e);
  if (err.set()) return std::unexpected(fmt::format("unavailable: {}", err.e.message));

  bool save = plan.kind == PickPlan::Kind::Save;
  DBusMessage* msg = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.FileChooser", save ? "SaveFile" : "OpenFile");
  if (msg == nullptr) return std::unexpected(std::string("unavailable: out of memory"));
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(msg, &args);
  std::string parent = plan.parent_window.value_or("");
  const char* parent_c = parent.c_str();
  const char* title = "";
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent_c);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  append_variant_string(&dict, "handle_token", token);
  append_variant_bool(&dict, "modal", plan.parent_window.has_value());
  if (plan.kind == PickPlan::Kind::OpenMultiple) append_variant_bool(&dict, "multiple", true);
  if (plan.kind == PickPlan::Kind::Folder) append_variant_bool(&dict, "directory", true);
  if (!plan.filters.empty()) append_filters(&dict, plan.filters);
  if (plan.start_folder) append_variant_bytes(&dict, "current_folder", *plan.start_folder);
  if (save && plan.default_name) append_variant_string(&dict, "current_name", *plan.default_name);
  dbus_message_iter_close_container(&args, &dict);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, msg, 10000, &err.e);
  dbus_message_unref(msg);
  if (reply == nullptr) return std::unexpected(fmt::format("unavailable: {}", err.set() ? err.e.message : "no reply"));
  dbus_message_unref(reply);

  // The user may take as long as they like; the loop ends with the Response or a lost connection.
  while (dbus_connection_read_write(conn, 200)) {
    while (DBusMessage* m = dbus_connection_pop_message(conn)) {
      bool ours = dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response") &&
                  request_path == (dbus_message_get_path(m) ? dbus_message_get_path(m) : "");
      if (!ours) {
        dbus_message_unref(m);
        continue;
      }
      DBusMessageIter it;
      dbus_uint32_t code = 2;
      std::vector<std::string> uris;
      if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_message_iter_get_basic(&it, &code);
        if (dbus_message_iter_next(&it)) uris = uris_of(&it);
      }
      dbus_message_unref(m);
      if (code == 1) return std::optional<std::vector<std::string>>{};
      if (code != 0) return std::unexpected(std::string("the file chooser ended with an error"));
      std::vector<std::string> paths;
      for (const auto& u : uris)
        if (auto p = path_from_file_uri(u)) paths.push_back(*p);
      if (paths.empty()) return std::unexpected(std::string("the file chooser gave no local file"));
      return std::optional(std::move(paths));
    }
  }
  return std::unexpected(std::string("the file chooser's connection was lost"));
}

PickResult pick_with_zenity(const PickPlan& plan) {
  std::vector<std::string> args{"zenity", "--file-selection"};
  if (plan.kind == PickPlan::Kind::OpenMultiple) args.insert(args.end(), {"--multiple", "--separator=\n"});
  if (plan.kind == PickPlan::Kind::Folder) args.push_back("--directory");
  if (plan.kind == PickPlan::Kind::Save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
  std::string start = plan.start_folder.value_or("");
  if (!start.empty() && !start.ends_with('/')) start += '/';
  if (plan.default_name) start += *plan.default_name;
  if (!start.empty()) args.push_back("--filename=" + start);
  for (const auto& f : plan.filters) {
    std::string pattern = "--file-filter=" + f.name + " |";
    for (const auto& e : f.extensions) pattern += " *." + e;
    args.push_back(pattern);
  }
  auto r = run_child(args);
  if (!r) return std::unexpected(fmt::format("unavailable: couldn't start zenity: {}", r.error()));
  if (r->status == 1) return std::optional<std::vector<std::string>>{};
  if (r->status != 0) return std::unexpected(fmt::format("zenity failed (exit status: {})", r->status));
  std::vector<std::string> paths;
  std::string_view out = r->out;
  if (out.ends_with('\n')) out.remove_suffix(1);
  while (!out.empty()) {
    std::size_t nl = out.find('\n');
    paths.emplace_back(out.substr(0, nl));
    if (nl == std::string_view::npos) break;
    out.remove_prefix(nl + 1);
  }
  // zenity separates names by line ends, which a name may itself contain: only names that exist as read
  // are passed on (a new save name only needs its folder).
  for (const auto& p : paths) {
    std::error_code ec;
    fs::path check = plan.kind == PickPlan::Kind::Save ? fs::path(p).parent_path() : fs::path(p);
    if (!fs::exists(check, ec))
      return std::unexpected(std::string("zenity cannot pass on this file name; install xdg-desktop-portal"));
  }
  if (paths.empty()) return std::optional<std::vector<std::string>>{};
  return std::optional(std::move(paths));
}

PickResult pick_with_desktop(const PickPlan& plan) {
  PickResult r = pick_with_portal(plan);
  if (r || !r.error().starts_with("unavailable: ")) return r;
  PickResult z = pick_with_zenity(plan);
  if (z || !z.error().starts_with("unavailable: ")) return z;
  return std::unexpected(std::string("no file chooser is available; install xdg-desktop-portal or zenity"));
}

void show_file_dialog_with(const Picker& picker, FileDialogRequest request, std::optional<ui::FrameHandle> frame,
                           FileDialogReply reply) {
  PickPlan plan = pick_plan(request, frame);
  auto shared_reply = std::make_shared<FileDialogReply>(std::move(reply));
  try {
    std::thread([picker, plan = std::move(plan), request = std::move(request), shared_reply]() mutable {
      logging::set_thread_name("file dialog");
      PickResult r = picker(plan);
      std::move(*shared_reply).send(answer_for(request, r));
    }).detach();
  } catch (const std::system_error& e) {
    logging::error("kelvanor::services", fmt::format("couldn't wait for the file dialog: {}", e.what()));
    // Answered as a failure rather than a closed channel, so the user learns why no panel appeared.
    std::move(*shared_reply).send(FileDialogAnswer{Failed{fmt::format("couldn't show the file dialog: {}", e.what())}});
  }
}

void show_file_dialog(FileDialogRequest request, std::optional<ui::FrameHandle> frame, FileDialogReply reply) {
  show_file_dialog_with(pick_with_desktop, std::move(request), std::move(frame), std::move(reply));
}

}  // namespace kelvanor::services
