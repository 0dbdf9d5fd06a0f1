// Background jobs: the context through which a long operation reports progress and hears a cancel,
// the one-message result channel of a job thread, the session's job tables and the job records that
// `jobs.list` and the interface show.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "engine/json_util.h"
#include "raster/interrupt.h"

namespace engine {
class Session;
}

namespace engine::jobs {

using JobId = std::uint64_t;

// Milliseconds since the process-wide start instant of job timings, on the monotonic clock.
double now_ms();

// The state one job shares between its thread, the session and the pool threads it reports from.
struct Shared {
  std::atomic<std::uint32_t> progress{0};  // bit pattern of a finite float in [0, 1]
  std::mutex mutex;
  std::string message;
  std::atomic<bool> cancel{false};
};

// A handle to one job's shared state; copies share it.
class JobCtx {
 public:
  JobCtx() : shared_(std::make_shared<Shared>()) {}
  static JobCtx new_() { return JobCtx(); }

  // Raises the stored fraction to `fraction` (clamped to 0..1; NaN and infinities ignored) and, when
  // `message` is not empty, makes it the status message.
  void progress(float fraction, std::string_view message = {}) const;
  std::string message() const;
  float fraction() const noexcept;
  void cancel() const noexcept { shared_->cancel.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return shared_->cancel.load(std::memory_order_relaxed); }

  // Runs one stage of the job: reports `from` with `message`, then calls body(stop, progress) with a
  // stop test that answers the cancel flag and a progress callback mapping the body's fraction into
  // [from, to] of the job's progress.
  template <class Body>
  decltype(auto) stage(float from, float to, std::string_view message, Body&& body) const {
    progress(from, message);
    Shared* s = shared_.get();
    auto stop = [s]() { return s->cancel.load(std::memory_order_relaxed); };
    auto report = [s, from, to](float p) { raise(*s, from + p * (to - from)); };
    raster::interrupt::StopTest stop_ref(stop);
    raster::interrupt::Progress progress_ref(report);
    return std::forward<Body>(body)(stop_ref, progress_ref);
  }

  friend bool operator==(const JobCtx& a, const JobCtx& b) noexcept { return a.shared_ == b.shared_; }

 private:
  static void raise(Shared& s, float fraction) noexcept;
  std::shared_ptr<Shared> shared_;
};

// A job's value, boxed so that one channel type serves every result type; the finishing step checks
// the type before it unboxes.
struct Box {
  virtual ~Box() = default;
  virtual const std::type_info& type() const noexcept = 0;
};
template <class T>
struct BoxOf final : Box {
  explicit BoxOf(T v) : value(std::move(v)) {}
  const std::type_info& type() const noexcept override { return typeid(T); }
  T value;
};

using Message = std::expected<std::unique_ptr<Box>, EngineError>;

// The one-message channel from a job thread to the session.
class Channel {
 public:
  struct Sender;
  struct Receiver;

  // The sending end (moved into the thread) and the receiving end (kept by the session).
  static std::pair<std::unique_ptr<Sender>, std::unique_ptr<Receiver>> make();

  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Message> message;
    bool closed = false;         // the sender is gone
    bool receiver_gone = false;  // nobody will read
  };

  struct Sender {
    std::shared_ptr<State> state;
    // Sends the message; dropped silently when the receiver is gone.
    void send(Message m);
    ~Sender();
  };

  enum class Poll { Empty, Ready, Closed };
  struct Receiver {
    std::shared_ptr<State> state;
    // Takes the message without blocking: Ready with it, Empty while the sender may still send,
    // Closed when the sender ended without sending.
    Poll try_recv(std::optional<Message>& out);
    // Blocks until the message arrives; none when the sender ended without one.
    std::optional<Message> recv();
    ~Receiver();
  };
};

// Whether a job thread has ended; the runner never joins its threads.
using ThreadHandle = std::shared_ptr<std::atomic<bool>>;

// The one-shot finishing step of a job, run on the session's thread with the job's boxed value.
struct FinishStep {
  virtual ~FinishStep() = default;
  virtual Result<Json> operator()(Session& s, std::unique_ptr<Box> value) = 0;
};
template <class F>
struct FinishOf final : FinishStep {
  explicit FinishOf(F fn) : f(std::move(fn)) {}
  Result<Json> operator()(Session& s, std::unique_ptr<Box> value) override { return f(s, std::move(value)); }
  F f;
};
using Finish = std::unique_ptr<FinishStep>;

// A snapshot of one job, the record of `jobs.list` and the interface's job list.
struct JobInfo {
  JobId id = 0;
  std::string command;
  std::string label;
  std::optional<doc::DocId> document;
  std::string_view state = "running";
  float progress = 0;
  std::string message;
  double elapsed_ms = 0;
  std::optional<Json> result;
  std::optional<std::string> error;

  Json to_json() const;
};

// One running job as the session holds it.
struct Running {
  std::optional<doc::DocId> doc;
  std::unique_ptr<Channel::Receiver> rx;
  std::string command;
  std::string label;
  std::optional<std::string> coalesce;
  Json params;
  JobCtx ctx;
  JobId id = 0;
  std::weak_ptr<const doc::Document> start_doc;
  double started = 0;
  Finish finish;  // null once run
  ThreadHandle thread;
  bool record = true;

  JobInfo info() const;
};

struct JobOutcome {
  enum class Kind { Done, Failed, Cancelled } kind = Kind::Done;
  Json value;         // Done
  std::string error;  // Failed
};

// The record of a job that ended, handed to the interface by the session's poll.
struct JobEvent {
  std::optional<doc::DocId> doc;
  std::string command;
  std::string label;
  JobOutcome outcome;
  JobId id = 0;
};

// The session's job tables.
struct Jobs {
  static constexpr std::size_t RECENT = 16;

  std::optional<Running> pending;
  std::vector<Running> running;
  std::vector<JobEvent> events;
  std::vector<JobInfo> recent;  // oldest first
  std::vector<ThreadHandle> detached;
  JobId counter = 0;
  bool background = false;

  Jobs() = default;
  Jobs(Jobs&&) = default;
  Jobs& operator=(Jobs&&) = default;
  // Every job still pending or running is told to stop.
  ~Jobs();
};

// Starts `body` on a new thread named "kelvanor-job-{id}" with a 2 MiB stack; the thread is detached
// and marks `handle` when it ends. False (with the system's error text) when it cannot be started.
bool start_thread(JobId id, std::move_only_function<void()> body, ThreadHandle& handle, std::string& error);

}  // namespace engine::jobs
