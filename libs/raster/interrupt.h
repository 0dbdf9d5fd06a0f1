// The contract between long pixel operations and their callers: a stop test asked now and then, a
// progress callback told the fraction done, and the error a stopped operation returns.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace raster::interrupt {

// A non-owning reference to any callable with the given signature. Operations take their stop test
// and progress callback this way so that one compiled operation serves every caller; the referenced
// callable must outlive the call it is passed to.
template <class Sig>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f) noexcept {  // implicit on purpose: callers pass lambdas and `never`/`ignore` directly
    using T = std::remove_reference_t<F>;
    if constexpr (std::is_function_v<T> || (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)) {
      using P = std::conditional_t<std::is_function_v<T>, T*, T>;
      target_.fn = reinterpret_cast<void (*)()>(static_cast<P>(f));
      call_ = [](Target t, Args... args) -> R {
        return std::invoke(reinterpret_cast<P>(t.fn), std::forward<Args>(args)...);
      };
    } else {
      target_.obj = static_cast<const void*>(std::addressof(f));
      call_ = [](Target t, Args... args) -> R {
        return std::invoke(*static_cast<T*>(const_cast<void*>(t.obj)), std::forward<Args>(args)...);
      };
    }
  }

  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  union Target {
    const void* obj;
    void (*fn)();
  };
  Target target_;
  R (*call_)(Target, Args...);
};

// Answers true when the operation is to stop. May be called from several pool threads at once.
using StopTest = FunctionRef<bool()>;
// Told the fraction of the work done, 0 to 1. May be called from several pool threads at once.
using Progress = FunctionRef<void(float)>;

struct Never {
  constexpr bool operator()() const noexcept { return false; }
};
struct Ignore {
  constexpr void operator()(float) const noexcept {}
};

// The defaults of callers that cannot or need not stop an operation; stateless, so one instance
// serves every call on every thread.
inline constexpr Never never{};
inline constexpr Ignore ignore{};

// The error of a stopped operation; it comes without any partial value.
struct Cancelled {
  friend constexpr bool operator==(Cancelled, Cancelled) = default;
};

}  // namespace raster::interrupt
