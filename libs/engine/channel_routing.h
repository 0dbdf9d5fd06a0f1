// Which commands act on a document's channel target (painting, filling, filters, adjustments,
// transforms), and so go to a layer mask when the interface targets one.
#pragma once

#include <string_view>

namespace engine::channel_cmds {

bool routed(std::string_view id);

}  // namespace engine::channel_cmds
