// A layer's style: its ordered layer effects under one master switch, the raw PSD effects data it was
// read from, and the anchor of effect fills that follow the layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/effects.h"
#include "doc/vector.h"

namespace doc {

struct Effects {
  // Effects are drawn only while this is on, and then only those whose own flag is on.
  bool enabled = true;
  // In stored order; several effects of one kind may appear.
  std::vector<effects::Effect> items;
  // The object-based effects block of the PSD layer the style came from, written back unchanged by PSD
  // export while `enabled` and `items` still match it. Shared between copies, never written.
  SharedBytes psd_raw;
  // Anchor (x, y) in document pixels of effect fills linked to the layer; absent: the layer's bounds.
  std::optional<std::pair<double, double>> reference;

  // Follows the layer when it moves by whole pixels.
  void translate(std::int32_t dx, std::int32_t dy);

  // Field by field in declaration order; the raw buffers by identity, then bytes.
  friend bool operator==(const Effects& a, const Effects& b) {
    return a.enabled == b.enabled && a.items == b.items && same_bytes(a.psd_raw, b.psd_raw) &&
           a.reference == b.reference;
  }
};

// "Effects { enabled: true, items: [...], psd_raw: None, reference: Some((1.0, 2.0)) }"; the alternate
// form puts one field on each line.
std::string debug_text(const Effects& e, bool alternate = false);

}  // namespace doc
