/*
 * Checks the interactive intercept setup: a service name is asked for and looked up across the
 * namespaces, then the Kubernetes port and the local port are settled. FakeCluster stands in for
 * both clients, so the lookup order shows in its one call log. The prompter hands out queued
 * answers in turn and records the questions, so a test must push its answers, in the order the
 * prompts will come, before it calls the code. Printed text is captured and searched for the lines
 * the user should see.
 */
#include <gtest/gtest.h>

#include <map>

#include "dev/models/dev_errors.h"
#include "dev/ui/intercept_ui.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::dev::ui {
namespace {

using testing::Answer;

// A cluster as a map from namespace to its services.
class FakeCluster : public KubernetesClient, public ServiceClient {
 public:
  shared::Result<std::vector<std::string>> GetNamespaces(const shared::Context&) override {
    if (fail_namespaces) return shared::Fail("connection refused");
    std::vector<std::string> names;
    // std::map iterates in key order, so apps is listed before default; the search-order test
    // relies on this.
    for (const auto& [name, services] : namespaces) names.push_back(name);
    return names;
  }
  shared::Status ValidateNamespace(const shared::Context&, const std::string& ns) override {
    if (!namespaces.contains(ns)) return shared::Fail("namespace '" + ns + "' not found");
    return shared::Ok();
  }
  shared::Result<ServiceInfo> GetService(const shared::Context&, const std::string& ns,
                                         const std::string& name) override {
    calls.push_back("get " + ns + "/" + name);
    // Indexing with an unknown namespace adds an empty entry, so the search finds nothing and
    // falls through to the failure.
    for (const auto& service : namespaces[ns]) {
      if (service.Name == name) return service;
    }
    return shared::Fail("not found");
  }
  shared::Result<std::vector<ServiceInfo>> GetServices(const shared::Context&, const std::string& ns) override {
    return namespaces[ns];
  }
  shared::Status ValidateService(const shared::Context&, const std::string& ns, const std::string& name) override {
    calls.push_back("validate " + ns + "/" + name);
    for (const auto& service : namespaces[ns]) {
      if (service.Name == name) return shared::Ok();
    }
    return shared::Fail("service '" + name + "' not found in namespace '" + ns + "'");
  }

  std::map<std::string, std::vector<ServiceInfo>> namespaces;
  std::vector<std::string> calls;
  bool fail_namespaces = false;
};

class InterceptUITest : public ::testing::Test {
 protected:
  InterceptUITest() : guard_(&prompter_) {
    // api has two ports, so one must be chosen; web has a single port, so that question is
    // skipped.
    cluster_.namespaces["apps"] = {
        ServiceInfo{"api", "apps", "ClusterIP", {{"http", 80, "8080", "TCP"}, {"9090", 9090, "", "TCP"}}}};
    cluster_.namespaces["default"] = {ServiceInfo{"web", "default", "ClusterIP", {{"web", 3000, "3000", "TCP"}}}};
  }

  Service Screens() { return NewService(NewInterceptUI(cluster_, cluster_)); }

  FakeCluster cluster_;
  testing::ScriptedPrompter prompter_;
  // Declared after prompter_, so it is built later and destroyed first, while the prompter it
  // points to still exists.
  shared::ui::ScopedPrompter guard_;
  testing::OutputCapture capture_;
  shared::Context ctx_ = shared::Context::Background();
};

TEST_F(InterceptUITest, TwoPortsAreAskedFor) {
  prompter_.Push(Answer{std::string(" api ")});
  // Selections count from zero: 1 is the second port of api, 9090.
  prompter_.Push(Answer{1});
  prompter_.Push(Answer{std::string("7000")});
  auto setup = Screens().InteractiveInterceptSetup(ctx_);
  ASSERT_TRUE(setup) << setup.error().message();
  EXPECT_EQ(setup->ServiceName, "api");
  EXPECT_EQ(setup->Namespace, "apps");
  EXPECT_EQ(setup->LocalPort, 7000);
  EXPECT_EQ(setup->KubernetesPort.Port, 9090);
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"input: Enter service name to intercept",
                                                       "select: Select Kubernetes port to intercept",
                                                       "input: Enter local target port to forward traffic"}));
  EXPECT_NE(capture_.text().find("Service 'api' found in namespace 'apps'"), std::string::npos);
}

TEST_F(InterceptUITest, OnePortOnlyInforms) {
  prompter_.Push(Answer{std::string("web")});
  prompter_.Push(Answer{std::string("")});  // keeps the default: the Kubernetes port
  auto setup = Screens().InteractiveInterceptSetup(ctx_);
  ASSERT_TRUE(setup) << setup.error().message();
  EXPECT_EQ(setup->LocalPort, 3000);
  EXPECT_NE(capture_.text().find("Using Kubernetes port: 3000 (web)"), std::string::npos) << capture_.text();
  // Two questions in all, for the name and the local port; a single Kubernetes port is announced
  // instead of offered.
  EXPECT_EQ(prompter_.asked.size(), 2u);
}

TEST_F(InterceptUITest, NamespacesAreSearchedInTheListedOrder) {
  // Both namespaces now hold an api, so the order alone decides which one is returned.
  cluster_.namespaces["default"].push_back(ServiceInfo{"api", "default", "ClusterIP", {}});
  auto found = NewInterceptUI(cluster_, cluster_).FindServiceInCluster(ctx_, "api");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Namespace, "apps");
  // The search stops at the first hit: default is not even validated.
  EXPECT_EQ(cluster_.calls, (std::vector<std::string>{"validate apps/api", "get apps/api"}));
}

TEST_F(InterceptUITest, UnknownServiceEndsWithStatusOne) {
  prompter_.Push(Answer{std::string("ghost")});
  auto setup = Screens().InteractiveInterceptSetup(ctx_);
  ASSERT_FALSE(setup);
  EXPECT_EQ(shared::ReportedExitCode(setup.error()), 1);
  EXPECT_NE(capture_.text().find("Service 'ghost' not found in the cluster. Make sure the service name is correct "
                                 "and deployed"),
            std::string::npos);
}

TEST_F(InterceptUITest, NamespaceListingFailure) {
  cluster_.fail_namespaces = true;
  // The name prompt comes before the listing, so an answer is needed even though the listing
  // fails.
  prompter_.Push(Answer{std::string("api")});
  auto setup = Screens().InteractiveInterceptSetup(ctx_);
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error().message(), "failed to search for service: connection refused");
}

TEST_F(InterceptUITest, PortPromptFailures) {
  auto screens = NewInterceptUI(cluster_, cluster_);
  // No answer is queued here: an empty port list is refused with an error of its own.
  EXPECT_EQ(screens.PromptForKubernetesPort({}).error().message(), "service has no ports available");
  prompter_.Push(Answer{shared::Interrupted("^C")});
  // An interrupted prompt must stay recognisable as an interruption; another prompt error gets a
  // prefix, as the next check shows.
  EXPECT_TRUE(shared::IsInterrupted(screens.PromptForKubernetesPort({{"a", 1, "", ""}, {"b", 2, "", ""}}).error()));
  prompter_.Push(Answer{shared::Error("eof")});
  EXPECT_EQ(screens.PromptForLocalPort(80).error().message(), "failed to get local port: eof");
}

TEST_F(InterceptUITest, LocalPortValidatorRejectsAndAsksAgain) {
  // One call takes five answers: letters, zero, a number above 65535 and one too large for a
  // 32-bit int are turned down before 8081 is accepted.
  for (const char* bad : {"abc", "0", "70000", "99999999999"}) prompter_.Push(Answer{std::string(bad)});
  prompter_.Push(Answer{std::string("8081")});
  auto port = NewInterceptUI(cluster_, cluster_).PromptForLocalPort(80);
  ASSERT_TRUE(port);
  EXPECT_EQ(*port, 8081);
  EXPECT_EQ(prompter_.rejections.size(), 4u);
}

TEST(ValidatePort, Messages) {
  // An empty second string means the port is valid. A trailing space makes the text no number,
  // while -1 and a fourteen-digit value count as numbers out of range, so overflow must not
  // surface as a parse error.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "port cannot be empty"},
      {"x1", "port must be a number"},
      {"80 ", "port must be a number"},
      {"0", "port must be between 1 and 65535"},
      {"65536", "port must be between 1 and 65535"},
      {"-1", "port must be between 1 and 65535"},
      {"99999999999999", "port must be between 1 and 65535"},
      {"65535", ""},
  };
  for (const auto& [text, want] : cases) {
    auto valid = ValidatePort(text);
    EXPECT_EQ(valid ? "" : valid.error().message(), want) << text;
  }
}

}  // namespace
}  // namespace nimbrel::dev::ui
