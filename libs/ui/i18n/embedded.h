// The compressed streams built into the program: the shared key list of English source lines and the
// English catalogue. The bytes come from libs/ui/data, embedded when the build is configured.
#pragma once

#include <cstdint>
#include <span>

namespace ui::i18n::embedded {

std::span<const std::uint8_t> keys();
std::span<const std::uint8_t> en();

}  // namespace ui::i18n::embedded
