// An allocator that remembers the largest block asked of it, so tests can see what a reader reserves
// without hooking the global heap (which the sanitizers own).
#pragma once

#include <cstddef>
#include <memory>

namespace base::test {

inline std::size_t& largest_allocation() {
  static std::size_t bytes = 0;
  return bytes;
}

template <class T>
struct CountingAllocator {
  using value_type = T;
  CountingAllocator() = default;
  template <class U>
  CountingAllocator(const CountingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    std::size_t bytes = n * sizeof(T);
    if (bytes > largest_allocation()) largest_allocation() = bytes;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const CountingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace base::test
