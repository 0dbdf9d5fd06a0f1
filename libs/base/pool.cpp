#include "base/pool.h"

namespace base::pool {

std::size_t concurrency() {
  int n = tbb::this_task_arena::max_concurrency();
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

}  // namespace base::pool
