// The SaaS step of the configuration wizard: two repository read tokens,
// GHCR credentials and the SaaS and OSS branches.

#include <fmt/format.h>

#include "config/configuration_wizard.h"
#include "config/wizard_input.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

// Gathers the two tokens and the registry credentials into one bundle and stops at the first
// failure. The configuration is const here, so an aborted prompt leaves it as it was; storing is
// left to storeSaaSAnswers.
shared::Result<ConfigurationWizard::SaaSSecrets> ConfigurationWizard::askSaaSSecrets(
    const ChartConfiguration& configuration) {
  shared::ui::Warning("SaaS deployment requires additional access");
  shared::ui::Println();
  SaaSSecrets secrets;
  auto repository = AskSecret("Read Contents token for SaaS repository");
  if (!repository) return Fail(Wrap("repository password input failed", repository.error()));
  secrets.RepositoryPassword = std::move(*repository);

  auto config_repository = AskSecret("Read Contents token for SaaS Config repository");
  if (!config_repository) return Fail(Wrap("config repository password input failed", config_repository.error()));
  secrets.ConfigRepositoryPassword = std::move(*config_repository);

  auto registry = configureGHCRCredentials(configuration);
  if (!registry) return Fail(Wrap("GHCR credentials configuration failed", registry.error()));
  secrets.Registry = std::move(*registry);
  return secrets;
}

// Both configure methods end here, once all answers are in. The secrets and branches are taken by
// value so that they can be moved into the configuration instead of copied.
void ConfigurationWizard::storeSaaSAnswers(ChartConfiguration& configuration, SaaSSecrets secrets,
                                           std::string saas_branch, std::string oss_branch) {
  // The values are matched to the fields by position, and all four are strings: swapping two of
  // them, or reordering the struct, would still compile but store a token or branch in the wrong
  // place.
  configuration.SaaSConfig = config::SaaSConfig{std::move(secrets.RepositoryPassword),
                                                std::move(secrets.ConfigRepositoryPassword), std::move(saas_branch),
                                                std::move(oss_branch)};
  configuration.DockerRegistry = DockerRegistryConfig{std::move(secrets.Registry.Username),
                                                      std::move(secrets.Registry.Password),
                                                      std::move(secrets.Registry.Email)};
  // Two names are recorded because this step replaces two sets of answers, SaaSConfig and
  // DockerRegistry.
  configuration.ModifiedSections.emplace_back("saas");
  configuration.ModifiedSections.emplace_back("docker");
}

// Even the default path prompts for the secrets; only the branches are taken without asking.
shared::Status ConfigurationWizard::configureSaaSDefaults(ChartConfiguration& configuration) {
  auto secrets = askSaaSSecrets(configuration);
  // Passed on without another Wrap, since askSaaSSecrets has already said which prompt failed.
  if (!secrets) return Fail(secrets.error());
  // Both branches come from the existing values, so nothing after the secrets returns an error.
  std::string saas_branch = modifier_->GetSaaSBranchFromValues(configuration.ExistingValues);
  std::string oss_branch = modifier_->GetCurrentOSSBranch(configuration.ExistingValues);
  storeSaaSAnswers(configuration, std::move(*secrets), std::move(saas_branch), std::move(oss_branch));
  return shared::Ok();
}

// Stores only after the last answer: if the OSS branch prompt fails, the secrets and SaaS branch
// already entered are dropped and no half-filled section remains.
shared::Status ConfigurationWizard::configureSaaSInteractive(ChartConfiguration& configuration) {
  auto secrets = askSaaSSecrets(configuration);
  if (!secrets) return Fail(secrets.error());
  auto saas_branch = configureSaaSBranch(configuration);
  if (!saas_branch) return Fail(Wrap("SaaS branch configuration failed", saas_branch.error()));
  auto oss_branch = configureOSSBranchForSaaS(configuration);
  if (!oss_branch) return Fail(Wrap("OSS branch configuration failed", oss_branch.error()));
  storeSaaSAnswers(configuration, std::move(*secrets), std::move(*saas_branch), std::move(*oss_branch));
  return shared::Ok();
}

// Hands AskBranch the same current branch that configureSaaSDefaults would take unasked, so both
// paths start from one value.
shared::Result<std::string> ConfigurationWizard::configureSaaSBranch(const ChartConfiguration& configuration) {
  return AskBranch(modifier_->GetSaaSBranchFromValues(configuration.ExistingValues),
                   {"SaaS", "SaaS tenant repository branch", "Enter SaaS tenant repository branch name", "SaaS "});
}

// Counterpart of configureSaaSBranch, fed from GetCurrentOSSBranch; the label texts are what tell
// the two prompts apart.
shared::Result<std::string> ConfigurationWizard::configureOSSBranchForSaaS(const ChartConfiguration& configuration) {
  return AskBranch(modifier_->GetCurrentOSSBranch(configuration.ExistingValues),
                   {"OSS", "OSS tenant repository branch", "Enter OSS tenant repository branch name", "OSS "});
}

}  // namespace nimbrel::config
