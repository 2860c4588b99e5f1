#pragma once
// Errors are values: a message, an optional cause (the chain) and an optional
// typed kind, so callers can test what went wrong without parsing text.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace nimbrel::shared {

// Base of every typed error kind. A kind carries the fields a caller may want
// to inspect (a cluster name, a branch). Capabilities such as "recoverable"
// are further abstract bases a kind can also derive from.
class ErrorKind {
 public:
  virtual ~ErrorKind() = default;
  // The type name shown where a report prints the error's type.
  [[nodiscard]] virtual std::string_view TypeName() const = 0;
};

class Error {
 public:
  // A plain error with this message and no cause.
  explicit Error(std::string message);

  // An error whose full message is given, wrapping `cause` (kept reachable for
  // type and identity tests). The message usually ends with the cause's text.
  static Error Wrapping(std::string message, Error cause);

  // A typed error: `kind` answers type tests, `message` is its text.
  template <class Kind>
  static Error Typed(Kind kind, std::string message) {
    return Error(std::move(message), std::make_shared<const Kind>(std::move(kind)), nullptr);
  }
  template <class Kind>
  static Error Typed(Kind kind, std::string message, Error cause) {
    return Error(std::move(message), std::make_shared<const Kind>(std::move(kind)),
                 std::move(cause).node_);
  }

  [[nodiscard]] const std::string& message() const;
  // The wrapped error, or nullptr at the end of the chain.
  [[nodiscard]] const Error* cause() const;
  // The kind of this error alone (no unwrapping); nullptr for plain errors.
  [[nodiscard]] const ErrorKind* kind() const;
  // "Error" for plain errors, "WrappedError" for plain wraps, else the kind's name.
  [[nodiscard]] std::string_view type_name() const;
  // True when both handles denote the same error value (sentinel identity).
  [[nodiscard]] bool same(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node;
  Error(std::string message, std::shared_ptr<const ErrorKind> kind, std::shared_ptr<const Node> cause);
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "context: cause" with the cause kept, the common "failed to ...: %w" form.
Error Wrap(std::string_view context, Error cause);

// The first error in the chain (starting with `err` itself) whose kind is, or
// derives from, T; nullptr when there is none.
template <class T>
const T* as(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (const auto* found = dynamic_cast<const T*>(e->kind())) return found;
  }
  return nullptr;
}

// The kind of `err` itself when it is a T (no unwrapping).
template <class T>
const T* kind_of(const Error& err) {
  return dynamic_cast<const T*>(err.kind());
}

// True when `target` (a sentinel) is `err` or anywhere in its chain.
bool is(const Error& err, const Error& target);

// `%T` of an error.
inline std::string_view type_name(const Error& err) { return err.type_name(); }

template <class T = void>
using Result = tl::expected<T, Error>;

// The outcome of a step that yields nothing but may fail. It must not be
// dropped: an ignored Status is an error that nobody reports, so the
// compiler refuses it (cast to void where ignoring is right, and say why).
class [[nodiscard]] Status : public Result<void> {
 public:
  using Result<void>::Result;
  Status() = default;
  Status(const Result<void>& result) : Result<void>(result) {}  // NOLINT(google-explicit-constructor)
  Status(Result<void>&& result) : Result<void>(std::move(result)) {}  // NOLINT(google-explicit-constructor)
};

inline tl::unexpected<Error> Fail(Error err) { return tl::unexpected<Error>(std::move(err)); }
inline tl::unexpected<Error> Fail(std::string message) { return tl::unexpected<Error>(Error(std::move(message))); }
inline Status Ok() { return {}; }

}  // namespace nimbrel::shared
