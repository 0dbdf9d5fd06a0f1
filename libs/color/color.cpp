#include "color/color.h"

#include <stdexcept>
#include <string>

namespace color::detail {

void sample_out_of_range(std::size_t index, SampleType type, std::size_t size) {
  throw std::out_of_range("index out of bounds: sample " + std::to_string(index) + " of " +
                          std::to_string(bytes(type)) + "-byte samples in a buffer of " + std::to_string(size) +
                          " bytes");
}

}  // namespace color::detail
