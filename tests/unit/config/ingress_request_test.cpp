// Which ingress a values file asks a cluster for.

#include <gtest/gtest.h>

#include <string>

#include "config/ingress_request.h"
#include "config/yaml_reader.h"

namespace nimbrel::config {
namespace {

// One row is one test; `name` becomes the test's suffix, so it must be unique and hold only
// letters, digits and underscores.
struct RequestCase {
  std::string name;
  std::string yaml;
  std::string asked_by;  // empty: no ingress asked for
  // Compared even when empty: an ingress without a className must come back with an empty string,
  // not a default.
  std::string class_name;
};

class IngressRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(IngressRequests, ReadFromTheEnabledMode) {
  auto tree = ParseYaml(GetParam().yaml);
  ASSERT_TRUE(tree) << tree.error().message();
  const auto request = IngressRequestOf(*tree);
  if (GetParam().asked_by.empty()) {
    // The streamed text is evaluated only when the expectation fails, so request holds a value by
    // then.
    EXPECT_FALSE(request) << request->asked_by;
    return;
  }
  ASSERT_TRUE(request);
  EXPECT_EQ(request->asked_by, GetParam().asked_by);
  EXPECT_EQ(request->class_name, GetParam().class_name);
}

// The dotted path in asked_by runs from the root to the `enabled` key that was true. With no mode
// switched on, oss counts as the mode: its ngrok is found though oss has no `enabled`. In
// disabled_mode_ignored localhost is on under oss, but oss is off and saas, the enabled mode, has
// no ingress, so nothing is asked for.
INSTANTIATE_TEST_SUITE_P(
    Values, IngressRequests,
    ::testing::Values(
        RequestCase{"empty", "{}", "", ""},
        RequestCase{"localhost_in_oss",
                    "deployment:\n  oss:\n    enabled: true\n    ingress:\n      localhost:\n        enabled: true\n",
                    "deployment.oss.ingress.localhost.enabled", ""},
        RequestCase{"oss_is_the_default_mode",
                    "deployment:\n  oss:\n    ingress:\n      ngrok:\n        enabled: true\n",
                    "deployment.oss.ingress.ngrok.enabled", ""},
        RequestCase{"class_named",
                    "deployment:\n  saas:\n    enabled: true\n    ingress:\n      gcp:\n        enabled: true\n"
                    "        className: gce\n",
                    "deployment.saas.ingress.gcp.enabled", "gce"},
        RequestCase{"disabled_mode_ignored",
                    "deployment:\n  oss:\n    enabled: false\n    ingress:\n      localhost:\n        enabled: true\n"
                    "  saas:\n    enabled: true\n",
                    "", ""},
        RequestCase{"text_true_is_not_on",
                    "deployment:\n  oss:\n    ingress:\n      localhost:\n        enabled: \"true\"\n", "", ""},
        RequestCase{"all_off",
                    "deployment:\n  oss:\n    ingress:\n      localhost:\n        enabled: false\n"
                    "      ngrok:\n        enabled: false\n",
                    "", ""}),
    [](const ::testing::TestParamInfo<RequestCase>& c) { return c.param.name; });

}  // namespace
}  // namespace nimbrel::config
