// The backdrop of a Multichannel document: white paper darkened by the document's channels as inks.
#pragma once

#include "compose/compose.h"

namespace compose::multichannel {

// Opaque pixels over `rect`. Each channel inks with the colour and solidity of its spot settings; a
// channel without them is black ink of solidity 0 (it multiplies).
Buffer inks(const doc::Document& d, const Rect& rect);

}  // namespace compose::multichannel
