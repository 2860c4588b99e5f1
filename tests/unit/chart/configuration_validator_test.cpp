#include "chart/services/configuration_validator.h"

#include <gtest/gtest.h>

#include "config/yaml_reader.h"

namespace nimbrel::chart {
namespace {

constexpr const char* kOSSMessage = "OSS deployment must be enabled in helm-values.yaml";
constexpr const char* kSaaSMessage = "SaaS deployment must be enabled in helm-values.yaml";
constexpr const char* kRepositoryMessage = "SaaS repository password must be configured in helm-values.yaml";
constexpr const char* kConfigMessage = "SaaS config repository password must be configured in helm-values.yaml";
constexpr const char* kGHCRMessage = "GHCR registry credentials must be configured in helm-values.yaml";

constexpr const char* kCompleteSaaS = R"(
deployment:
  saas:
    enabled: true
    repository: {password: repo-token}
    config: {password: config-token}
registry:
  ghcr: {username: octo, password: ghcr-token}
)";

constexpr const char* kSaaSWithoutConfig = R"(
deployment:
  saas:
    enabled: true
    repository: {password: repo-token}
registry:
  ghcr: {username: octo, password: ghcr-token}
)";

struct ValidatorCase {
  const char* name;
  const char* mode;  // nullptr: no mode
  const char* values;
  const char* error;  // nullptr: valid
};

class ValidateConfiguration : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(ValidateConfiguration, FirstFailedCheckWins) {
  const ValidatorCase& c = GetParam();
  config::ChartConfiguration configuration;
  if (c.mode != nullptr) configuration.DeploymentMode = config::DeploymentMode{c.mode};
  auto values = config::ParseYaml(c.values);
  ASSERT_TRUE(values) << values.error().message();
  configuration.ExistingValues = *values;

  const auto status = ConfigurationValidator().ValidateConfiguration(configuration);
  if (c.error == nullptr) {
    EXPECT_TRUE(status) << status.error().message();
    return;
  }
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), c.error);
  EXPECT_NE(shared::kind_of<ErrConfigurationInvalid>(status.error()), nullptr);
  // Validation reads only.
  EXPECT_EQ(configuration.ExistingValues, *values);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ValidateConfiguration,
    ::testing::Values(
        ValidatorCase{"NoMode", nullptr, "{}", "deployment mode is required"},
        ValidatorCase{"UnknownMode", "oss-tenant", "{}", "unknown deployment mode: oss-tenant"},
        ValidatorCase{"OssEnabled", "oss", "deployment: {oss: {enabled: true}}", nullptr},
        ValidatorCase{"OssEnabledAsText", "oss", "deployment: {oss: {enabled: \"true\"}}", kOSSMessage},
        ValidatorCase{"OssDisabled", "oss", "deployment: {oss: {enabled: false}}", kOSSMessage},
        ValidatorCase{"OssDeploymentIsAList", "oss", "deployment: [oss]", kOSSMessage},
        ValidatorCase{"OssDeploymentIsAText", "oss", "deployment: oss", kOSSMessage},
        ValidatorCase{"EmptyFile", "oss", "", kOSSMessage},
        ValidatorCase{"SaasComplete", "saas", kCompleteSaaS, nullptr},
        ValidatorCase{"SaasDisabled", "saas", "deployment: {saas: {enabled: false}}", kSaaSMessage},
        ValidatorCase{"SaasBlankRepositoryPassword", "saas",
                      "deployment: {saas: {enabled: true, repository: {password: '   '}}}", kRepositoryMessage},
        ValidatorCase{"SaasNumericRepositoryPassword", "saas",
                      "deployment: {saas: {enabled: true, repository: {password: 1234}}}", kRepositoryMessage},
        ValidatorCase{"SaasWithoutConfigPassword", "saas", kSaaSWithoutConfig, kConfigMessage},
        ValidatorCase{"SaasGhcrWithoutPassword", "saas",
                      "deployment: {saas: {enabled: true, repository: {password: a}, config: {password: b}}}\n"
                      "registry: {ghcr: {username: octo}}",
                      kGHCRMessage},
        ValidatorCase{"SaasSharedWithoutConfigPassword", "saas-shared", kSaaSWithoutConfig, nullptr},
        ValidatorCase{"SaasSharedRegistryIsAText", "saas-shared",
                      "deployment: {saas: {enabled: true, repository: {password: a}}}\nregistry: ghcr",
                      kGHCRMessage},
        ValidatorCase{"SaasSharedOssOnly", "saas-shared", "deployment: {oss: {enabled: true}}", kSaaSMessage}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nimbrel::chart
