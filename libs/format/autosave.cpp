#include "format/autosave.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <system_error>

#include "base/json.h"
#include "base/utf8.h"
#include "format/atomic.h"
#include "format/writer.h"

namespace format::autosave {

namespace fs = std::filesystem;

// The unbounded queue between the UI thread and the worker.
struct Autosaver::Channel {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Job> jobs;
  bool closed = false;           // the sending end is gone
  bool receiver_alive = true;    // the worker still takes jobs
};

namespace {

std::uint64_t now_seconds() {
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t).count();
  return s < 0 ? 0 : std::uint64_t(s);
}

FormatError bad_sidecar(std::string m) { return FormatError::json(std::move(m)); }

// The field values of a sidecar, checked for type.
std::expected<RecoveryInfo, FormatError> from_values(const base::json::Value* key, const base::json::Value* name,
                                                     const base::json::Value* path, const base::json::Value* saved,
                                                     const base::json::Value* revision) {
  RecoveryInfo info;
  if (!key) return std::unexpected(bad_sidecar("missing field `key`"));
  if (!name) return std::unexpected(bad_sidecar("missing field `document_name`"));
  if (!saved) return std::unexpected(bad_sidecar("missing field `saved_at`"));
  if (!revision) return std::unexpected(bad_sidecar("missing field `revision`"));
  if (!key->is_string()) return std::unexpected(bad_sidecar("`key` is not a string"));
  if (!name->is_string()) return std::unexpected(bad_sidecar("`document_name` is not a string"));
  if (path && !path->is_null() && !path->is_string())
    return std::unexpected(bad_sidecar("`original_path` is not a string or null"));
  if (saved->type() != base::json::Type::UInt) return std::unexpected(bad_sidecar("`saved_at` is not an unsigned integer"));
  if (revision->type() != base::json::Type::UInt)
    return std::unexpected(bad_sidecar("`revision` is not an unsigned integer"));
  info.key = key->as_string();
  info.document_name = name->as_string();
  if (path && path->is_string()) info.original_path = path->as_string();
  info.saved_at = saved->as_uint();
  info.revision = revision->as_uint();
  return info;
}

void set_thread_name(const std::string& key) {
  // The kernel keeps 15 bytes of a thread's name.
  std::string name = "autosave-" + key;
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

void worker(std::shared_ptr<Autosaver::Channel> ch, fs::path bundle, fs::path sidecar,
            std::shared_ptr<Autosaver::Slots> slots, Autosaver::Saver save) {
  struct Detach {
    Autosaver::Channel& ch;
    ~Detach() {
      std::lock_guard lock(ch.m);
      ch.receiver_alive = false;
      ch.jobs.clear();
    }
  } detach{*ch};
  for (;;) {
    std::optional<Autosaver::Job> job;
    {
      std::unique_lock lock(ch->m);
      ch->cv.wait(lock, [&] { return !ch->jobs.empty() || ch->closed; });
      if (ch->jobs.empty()) return;  // closed and drained
      // Only the newest snapshot is worth writing; older ones are dropped unwritten.
      job = std::move(ch->jobs.back());
      ch->jobs.clear();
    }
    std::expected<store::SaveStats, FormatError> outcome;
    std::error_code ec;
    fs::create_directories(bundle, ec);
    if (ec) {
      outcome = std::unexpected(FormatError::io_error(ec));
    } else {
      try {
        outcome = save(*job->document, bundle, job->options);
      } catch (const std::exception& e) {
        outcome = std::unexpected(FormatError::io_error(std::make_error_code(std::errc::io_error), e.what()));
      }
      if (outcome) {
        const std::string text = to_sidecar(job->info);
        auto w = atomic::atomic_write(sidecar, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (!w) outcome = std::unexpected(w.error().format());
      }
    }
    {
      std::lock_guard lock(slots->completed_mutex);
      slots->completed.emplace_back(job->info.revision,
                                    outcome ? Outcome{} : Outcome(std::unexpected(outcome.error().text())));
    }
    note(*slots, std::move(outcome));
  }
}

}  // namespace

std::string to_sidecar(const RecoveryInfo& info) {
  std::string out = "{\n  \"key\": ";
  base::json::write_string(out, info.key);
  out += ",\n  \"document_name\": ";
  base::json::write_string(out, info.document_name);
  out += ",\n  \"original_path\": ";
  if (info.original_path)
    base::json::write_string(out, *info.original_path);
  else
    out += "null";
  out += ",\n  \"saved_at\": " + std::to_string(info.saved_at);
  out += ",\n  \"revision\": " + std::to_string(info.revision);
  out += "\n}";
  return out;
}

std::expected<RecoveryInfo, FormatError> parse_sidecar(std::string_view text) {
  auto v = base::json::parse(text, {.raw = true});
  if (!v) return std::unexpected(FormatError::json(v.error()));
  if (v->is_array()) {
    const auto& a = v->as_array();
    if (a.size() != 5) return std::unexpected(bad_sidecar("invalid length " + std::to_string(a.size()) + ", expected 5"));
    return from_values(&a[0], &a[1], &a[2], &a[3], &a[4]);
  }
  if (!v->is_object()) return std::unexpected(bad_sidecar("a sidecar is an object"));
  const base::json::Value* f[5] = {};
  static constexpr std::string_view names[5] = {"key", "document_name", "original_path", "saved_at", "revision"};
  for (const auto& m : v->as_object()) {
    for (int i = 0; i < 5; ++i) {
      if (m.key != names[i]) continue;
      if (f[i]) return std::unexpected(bad_sidecar("duplicate field `" + m.key + "`"));
      f[i] = &m.value;
    }
  }
  return from_values(f[0], f[1], f[2], f[3], f[4]);
}

std::string sanitize(std::string_view name) {
  if (name.empty()) return "untitled";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto st = base::utf8::step(name, i);
    const char32_t c = st.ok ? st.cp : U'\uFFFD';
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
    i += st.len;
  }
  return out;
}

void note(Autosaver::Slots& slots, std::expected<store::SaveStats, FormatError> outcome) {
  std::lock_guard lock(slots.last_mutex);
  slots.last = std::move(outcome);
}

Autosaver::MakeSaver bundle_saver() {
  return [] {
    // Made on the worker's thread and kept for its life, so caches carry over between autosaves.
    return [writer = std::make_shared<store::KelvWriter>()](const doc::Document& d, const fs::path& bundle,
                                                            const SaveOptions& options) {
      return writer->save_dir(d, bundle, options);
    };
  };
}

Autosaver::Autosaver(fs::path dir, std::string_view name) : Autosaver(std::move(dir), name, bundle_saver()) {}

Autosaver::Autosaver(fs::path dir, std::string_view name, MakeSaver make_saver, Spawn spawn)
    : sender_(std::make_shared<Channel>()),
      dir_(std::move(dir)),
      key_(sanitize(name)),
      slots_(std::make_shared<Slots>()) {
  if (!spawn) spawn = [](std::function<void()> body) { return std::thread(std::move(body)); };
  auto body = [ch = sender_, bundle = bundle_path(), sidecar = sidecar_path(), slots = slots_,
               make = std::move(make_saver), key = key_]() mutable {
    set_thread_name(key);
    worker(std::move(ch), std::move(bundle), std::move(sidecar), std::move(slots), make());
  };
  try {
    handle_ = spawn(std::move(body));
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(sender_->m);
      sender_->receiver_alive = false;
    }
    note(*slots_, std::unexpected(FormatError::io_error(e.code(), "the autosave thread could not start: " +
                                                                      e.code().message())));
  }
}

Autosaver::~Autosaver() { shutdown(); }

Outcome Autosaver::request_checked(std::shared_ptr<const doc::Document> document, std::uint64_t revision,
                                   std::optional<std::string> original_path, SaveOptions options) {
  Job job{RecoveryInfo{key_, document->name, std::move(original_path), now_seconds(), revision}, std::move(options),
          std::move(document)};
  if (!sender_) return std::unexpected(std::string("autosave worker is stopped"));
  {
    std::lock_guard lock(sender_->m);
    if (sender_->receiver_alive) {
      sender_->jobs.push_back(std::move(job));
      sender_->cv.notify_one();
      return {};
    }
  }
  if (auto last = last_result(); last && !last->has_value()) return std::unexpected(last->error());
  return std::unexpected(std::string("autosave worker is unavailable"));
}

std::vector<std::pair<std::uint64_t, Outcome>> Autosaver::take_completed() {
  std::lock_guard lock(slots_->completed_mutex);
  return std::exchange(slots_->completed, {});
}

std::optional<std::expected<store::SaveStats, std::string>> Autosaver::last_result() const {
  std::lock_guard lock(slots_->last_mutex);
  if (!slots_->last) return std::nullopt;
  if (*slots_->last) return **slots_->last;
  return std::unexpected(slots_->last->error().text());
}

void Autosaver::shutdown() {
  if (sender_) {
    {
      std::lock_guard lock(sender_->m);
      sender_->closed = true;
    }
    sender_->cv.notify_all();
    sender_.reset();
  }
  if (handle_) {
    if (handle_->joinable()) handle_->join();
    handle_.reset();
  }
}

}  // namespace format::autosave
