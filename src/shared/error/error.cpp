/*
 * Keeps each error in a shared node that is not changed once built, so copying an Error shares the
 * node and its address is the error's identity. Wrapping puts a new node in front of the cause's,
 * and readers follow cause() until nullptr.
 */
#include "shared/error/error.h"

#include <optional>

namespace nimbrel::shared {

struct Error::Node {
  std::string message;
  std::shared_ptr<const ErrorKind> kind;
  std::optional<Error> cause;
};

Error::Error(std::string message) : Error(std::move(message), nullptr, nullptr) {}

Error::Error(std::string message, std::shared_ptr<const ErrorKind> kind, std::shared_ptr<const Node> cause) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->kind = std::move(kind);
  if (cause) node->cause.emplace(Error(std::move(cause)));
  node_ = std::move(node);
}

Error Error::Wrapping(std::string message, Error cause) {
  return Error(std::move(message), nullptr, std::move(cause).node_);
}

const std::string& Error::message() const { return node_->message; }
const Error* Error::cause() const { return node_->cause ? &*node_->cause : nullptr; }
const ErrorKind* Error::kind() const { return node_->kind.get(); }

std::string_view Error::type_name() const {
  if (node_->kind) return node_->kind->TypeName();
  return node_->cause ? "WrappedError" : "Error";
}

Error Wrap(std::string_view context, Error cause) {
  std::string message;
  message.reserve(context.size() + 2 + cause.message().size());
  // The text is built before the cause is moved away: a moved-from Error has a null node_, which
  // message() would dereference.
  message.append(context).append(": ").append(cause.message());
  return Error::Wrapping(std::move(message), std::move(cause));
}

bool is(const Error& err, const Error& target) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    // Compares nodes, not texts: a second Error built with the same message does not match.
    if (e->same(target)) return true;
  }
  return false;
}

}  // namespace nimbrel::shared
