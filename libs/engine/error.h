// The one error type of the engine: every command, availability test and engine call that can fail
// answers with it, and its display text is what users, automation clients and logs see.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "doc/ids.h"

namespace engine {

class EngineError {
 public:
  struct UnknownCommand {
    std::string id;
    friend bool operator==(const UnknownCommand&, const UnknownCommand&) = default;
  };
  struct Unavailable {
    std::string id;
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct InvalidParams {
    std::string id;
    std::string reason;
    friend bool operator==(const InvalidParams&, const InvalidParams&) = default;
  };
  struct NoDocument {
    friend bool operator==(NoDocument, NoDocument) = default;
  };
  struct NoSuchLayer {
    doc::LayerId id;
    friend bool operator==(NoSuchLayer, NoSuchLayer) = default;
  };
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  struct Cancelled {
    friend bool operator==(Cancelled, Cancelled) = default;
  };
  using Kind = std::variant<UnknownCommand, Unavailable, InvalidParams, NoDocument, NoSuchLayer, Message, Cancelled>;

  // Implicit from any one variant, so that `return EngineError::Message{...}` reads as it should.
  template <class T>
    requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, EngineError>)
  EngineError(T&& kind) : kind_(std::forward<T>(kind)) {}

  static EngineError unknown_command(std::string id) { return UnknownCommand{std::move(id)}; }
  static EngineError unavailable(std::string id, std::string reason) {
    return Unavailable{std::move(id), std::move(reason)};
  }
  static EngineError invalid_params(std::string id, std::string reason) {
    return InvalidParams{std::move(id), std::move(reason)};
  }
  static EngineError no_document() { return NoDocument{}; }
  static EngineError no_such_layer(doc::LayerId id) { return NoSuchLayer{id}; }
  static EngineError message(std::string text) { return Message{std::move(text)}; }
  static EngineError cancelled() { return Cancelled{}; }

  const Kind& kind() const noexcept { return kind_; }
  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(kind_);
  }
  template <class T>
  const T* get() const noexcept {
    return std::get_if<T>(&kind_);
  }

  // The display text ("unknown command `x`", "no such layer LayerId(7)", ...).
  std::string to_string() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;

 private:
  Kind kind_;
};

template <class T>
using Result = std::expected<T, EngineError>;

}  // namespace engine
