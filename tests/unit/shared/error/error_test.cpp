// Errors as values: wrapping keeps the cause reachable; kinds are found
// through the chain (as) or on the error alone (kind_of); sentinels by
// identity (is).

#include "shared/error/error.h"

#include <gtest/gtest.h>

namespace nimbrel::shared {
namespace {

// A kind that carries data. TypeName is a fixed text and need not match the C++ name.
struct NotFound : ErrorKind {
  std::string name;
  explicit NotFound(std::string n) : name(std::move(n)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrClusterNotFound"; }
};

struct Recoverable : ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.Recoverable"; }
};
// Derives from Recoverable, so a search for the base finds a Timeout as well.
struct Timeout : Recoverable {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.Timeout"; }
};

TEST(Error, WrapPutsContextInFrontAndKeepsTheChain) {
  const Error cause = Error::Typed(NotFound("dev"), "cluster 'dev' not found");
  const Error once = Wrap("failed to get cluster", cause);
  const Error twice = Wrap("failed to delete cluster", once);
  // Each Wrap puts its text and ": " in front, so the newest context comes first.
  EXPECT_EQ(twice.message(), "failed to delete cluster: failed to get cluster: cluster 'dev' not found");
  ASSERT_NE(twice.cause(), nullptr);
  EXPECT_EQ(twice.cause()->message(), once.message());
  ASSERT_NE(twice.cause()->cause(), nullptr);
  // The chain is twice, once, cause, and the innermost error has no cause of its own.
  EXPECT_EQ(twice.cause()->cause()->cause(), nullptr);
}

TEST(Error, WrappingTakesAFullMessage) {
  // Unlike Wrap, the message is taken as given and nothing is joined to it; the second argument
  // only becomes the cause.
  const Error e = Error::Wrapping("system initialization failed (cause: disk full)", Error("disk full"));
  EXPECT_EQ(e.message(), "system initialization failed (cause: disk full)");
  EXPECT_EQ(e.cause()->message(), "disk full");
}

TEST(Error, AsWalksTheChainKindOfDoesNot) {
  const Error wrapped = Wrap("outer", Wrap("middle", Error::Typed(NotFound("dev"), "not found")));
  const NotFound* found = as<NotFound>(wrapped);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "dev");
  // The outermost error is a plain wrapper, and kind_of does not look past it; two steps down the
  // same call succeeds.
  EXPECT_EQ(kind_of<NotFound>(wrapped), nullptr);
  EXPECT_NE(kind_of<NotFound>(*wrapped.cause()->cause()), nullptr);
  EXPECT_EQ(as<Timeout>(wrapped), nullptr);
  // An error without a kind, or with another kind, gives a null pointer, so callers must test the
  // result before using it.
  EXPECT_EQ(as<NotFound>(Error("plain")), nullptr);
}

TEST(Error, AsMatchesBaseCapabilities) {
  const Error e = Wrap("retrying", Error::Typed(Timeout{}, "timed out"));
  // The match is by class relation and not by exact type, and it works through the wrapper too.
  EXPECT_NE(as<Recoverable>(e), nullptr);
  EXPECT_NE(as<Timeout>(e), nullptr);
}

TEST(Error, TypedWithCauseKeepsBoth) {
  const Error inner = Error("exit status 1");
  // The message is not built from the cause: the text is given in full, and inner is kept beside
  // the kind where is can reach it.
  const Error e = Error::Typed(NotFound("x"), "lookup failed: exit status 1", inner);
  EXPECT_NE(kind_of<NotFound>(e), nullptr);
  EXPECT_TRUE(is(e, inner));
}

TEST(Error, IsComparesIdentityNotText) {
  static const Error kSentinel("no skaffold files found");
  const Error same_text("no skaffold files found");
  const Error wrapped = Wrap("discovery failed", kSentinel);
  EXPECT_TRUE(is(kSentinel, kSentinel));
  EXPECT_TRUE(is(wrapped, kSentinel));
  EXPECT_FALSE(is(same_text, kSentinel));
  // The search goes down the chain of the first argument only, so swapping the arguments changes
  // the answer.
  EXPECT_FALSE(is(kSentinel, wrapped));
  // Identity is carried over by copying, while an error newly made from the same text has its own.
  const Error copy = kSentinel;
  EXPECT_TRUE(is(copy, kSentinel)) << "copies are the same error";
}

TEST(Error, TypeNames) {
  EXPECT_EQ(type_name(Error("x")), "Error");
  EXPECT_EQ(type_name(Wrap("a", Error("b"))), "WrappedError");
  // A typed error reports the name its kind supplies; the two above have fixed names for plain and
  // wrapped errors.
  EXPECT_EQ(type_name(Error::Typed(NotFound("a"), "m")), "*models.ErrClusterNotFound");
}

TEST(Error, ResultHelpers) {
  const Status ok = Ok();
  EXPECT_TRUE(ok);
  // Fail does not name a value type, so the same call converts to Result<int> here and to Status
  // below, from a text or from an Error.
  const Result<int> failed = Fail("nope");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "nope");
  const Status failed_with_error = Fail(Error("boom"));
  EXPECT_EQ(failed_with_error.error().message(), "boom");
}

}  // namespace
}  // namespace nimbrel::shared
