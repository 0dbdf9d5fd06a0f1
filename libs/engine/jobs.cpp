#include "engine/jobs.h"

#include <pthread.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine::jobs {

double now_ms() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  auto d = clock::now() - start;
  if (d.count() < 0) return 0;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return static_cast<double>(ns / 1'000'000'000) * 1000.0 + static_cast<double>(ns % 1'000'000'000) / 1'000'000.0;
}

void JobCtx::raise(Shared& s, float fraction) noexcept {
  if (!std::isfinite(fraction)) return;
  if (!(fraction > 0)) fraction = 0;  // negative zero too
  if (fraction > 1) fraction = 1;
  // Non-negative finite floats order like their bit patterns, so one unsigned maximum keeps the largest.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(fraction);
  std::uint32_t cur = s.progress.load(std::memory_order_relaxed);
  while (cur < bits && !s.progress.compare_exchange_weak(cur, bits, std::memory_order_relaxed)) {
  }
}

void JobCtx::progress(float fraction, std::string_view message) const {
  raise(*shared_, fraction);
  if (message.empty()) return;
  std::lock_guard lock(shared_->mutex);
  if (shared_->message != message) shared_->message.assign(message);
}

std::string JobCtx::message() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->message;
}

float JobCtx::fraction() const noexcept {
  return std::bit_cast<float>(shared_->progress.load(std::memory_order_relaxed));
}

std::pair<std::unique_ptr<Channel::Sender>, std::unique_ptr<Channel::Receiver>> Channel::make() {
  auto state = std::make_shared<State>();
  auto tx = std::make_unique<Sender>();
  tx->state = state;
  auto rx = std::make_unique<Receiver>();
  rx->state = std::move(state);
  return {std::move(tx), std::move(rx)};
}

void Channel::Sender::send(Message m) {
  std::lock_guard lock(state->mutex);
  if (state->receiver_gone || state->message) return;
  state->message = std::move(m);
  state->cv.notify_all();
}

Channel::Sender::~Sender() {
  if (!state) return;
  std::lock_guard lock(state->mutex);
  state->closed = true;
  state->cv.notify_all();
}

Channel::Poll Channel::Receiver::try_recv(std::optional<Message>& out) {
  std::lock_guard lock(state->mutex);
  if (state->message) {
    out = std::move(state->message);
    state->message.reset();
    return Poll::Ready;
  }
  return state->closed ? Poll::Closed : Poll::Empty;
}

std::optional<Message> Channel::Receiver::recv() {
  std::unique_lock lock(state->mutex);
  state->cv.wait(lock, [&] { return state->message.has_value() || state->closed; });
  if (!state->message) return std::nullopt;
  std::optional<Message> out = std::move(state->message);
  state->message.reset();
  return out;
}

Channel::Receiver::~Receiver() {
  if (!state) return;
  std::lock_guard lock(state->mutex);
  state->receiver_gone = true;
  state->message.reset();
}

Json JobInfo::to_json() const {
  base::json::Object o;
  o.push_back({"command", Json(command)});
  o.push_back({"document", document ? Json(document->value) : Json(nullptr)});
  o.push_back({"elapsedMs", Json(elapsed_ms)});
  if (error) o.push_back({"error", Json(*error)});
  o.push_back({"id", Json(id)});
  o.push_back({"label", Json(label)});
  o.push_back({"message", Json(message)});
  o.push_back({"progress", Json(static_cast<double>(progress))});
  if (result) o.push_back({"result", *result});
  o.push_back({"state", Json(std::string(state))});
  return Json(std::move(o));
}

JobInfo Running::info() const {
  JobInfo i;
  i.id = id;
  i.command = command;
  i.label = label;
  i.document = doc;
  i.state = "running";
  i.progress = ctx.fraction();
  i.message = ctx.message();
  i.elapsed_ms = now_ms() - started;
  return i;
}

Jobs::~Jobs() {
  if (pending) pending->ctx.cancel();
  for (auto& r : running) r.ctx.cancel();
}

namespace {

struct ThreadStart {
  std::move_only_function<void()> body;
  ThreadHandle handle;
  std::string name;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  pthread_setname_np(pthread_self(), start->name.c_str());
  try {
    start->body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: job ended abnormally: %s\n", start->name.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: job ended abnormally\n", start->name.c_str());
  }
  // The body (and the sending end it owns) is gone before the thread counts as ended.
  start->body = nullptr;
  start->handle->store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

bool start_thread(JobId id, std::move_only_function<void()> body, ThreadHandle& handle, std::string& error) {
  handle = std::make_shared<std::atomic<bool>>(false);
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), handle, "kelvanor-job-" + std::to_string(id)});
  // Thread names hold at most 15 bytes.
  if (start->name.size() > 15) start->name.resize(15);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = std::strerror(rc);
    handle.reset();
    return false;
  }
  (void)start.release();
  return true;
}

}  // namespace engine::jobs
