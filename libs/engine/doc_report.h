// The JSON descriptions through which automation clients, scripts and the interface learn the state of
// the engine: the session (open documents, active document, tool colours), one document (geometry,
// mode, layers, selection, history, channels, comps, measurements, notes, timeline, variables) and one
// layer. Objects list their members in ascending byte order of their keys. Building them only reads.
#pragma once

#include <span>

#include "doc/ids.h"
#include "engine/error.h"
#include "engine/json_util.h"

namespace doc {
struct Document;
struct Layer;
}  // namespace doc

namespace engine {
class Session;
struct DocState;
}  // namespace engine

namespace engine::inspect {

Json session(const Session& s);
Json document(const DocState& state);
// One layer and, for a group, every layer below it; `selected` is the document's selected-layer list and
// `owner` the document whose kept PSD data names the files of linked smart objects.
Json layer_sel(const doc::Layer& layer, std::span<const doc::LayerId> selected, const doc::Document& owner);

}  // namespace engine::inspect

namespace engine::core_cmds {
// The run functions of `session.inspect` and `document.inspect`.
Result<Json> session_inspect(Session& s, const Json& params);
Result<Json> document_inspect(Session& s, const Json& params);
}  // namespace engine::core_cmds
