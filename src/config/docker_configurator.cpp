/*
 * Asks for Docker registry credentials and records them in the configuration without touching the
 * values tree. Configure reads the stored settings, offers them as defaults through
 * promptForDockerSettings and compares the result with them.
 * HelmValuesModifier::ApplyConfiguration later writes what was recorded.
 */
#include "config/docker_configurator.h"

#include <fmt/format.h>

#include "config/wizard_input.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

namespace {

// The entries of the credentials list, by position.
enum class DockerChoice : int { kNone = 0, kCustom = 1 };

}  // namespace

DockerConfigurator NewDockerConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) {
  return DockerConfigurator(std::move(modifier));
}

shared::Status DockerConfigurator::Configure(ChartConfiguration& configuration) const {
  DockerRegistryConfig current = modifier_->GetCurrentDockerSettings(configuration.ExistingValues);
  shared::ui::Info(fmt::format("Docker Registry Configuration (current: {})", shared::text::ForCell(current.Username)));
  auto choice = shared::ui::SelectFromList("Docker credentials",
                                           {"No Docker credentials", "Input custom Docker credentials"});
  if (!choice) return Fail(Wrap("docker choice failed", choice.error()));
  // Declining records nothing, so credentials already in the tree stay as they are.
  if (choice->index != static_cast<int>(DockerChoice::kCustom)) return shared::Ok();

  auto answers = promptForDockerSettings(current);
  if (!answers) return Fail(answers.error());
  // The comparison covers user name, password and e-mail together. When they all match,
  // DockerRegistry stays unset and ApplyConfiguration skips the registry section, so defaults such
  // as "****" that were merely accepted do not get written into the file.
  if (*answers != current) {
    configuration.DockerRegistry = std::move(*answers);
    configuration.ModifiedSections.emplace_back("docker");
  }
  return shared::Ok();
}

shared::Result<DockerRegistryConfig> DockerConfigurator::promptForDockerSettings(
    const DockerRegistryConfig& current) const {
  // Filled one prompt at a time; a failed prompt drops the earlier answers with it.
  DockerRegistryConfig answers;
  auto username = AskText("Docker Registry Username", current.Username);
  if (!username) return Fail(Wrap("docker username input failed", username.error()));
  answers.Username = std::move(*username);

  auto password = AskSecret("Docker Registry Password/Token", current.Password);
  if (!password) return Fail(Wrap("docker password input failed", password.error()));
  answers.Password = std::move(*password);

  auto email = AskText("Docker Registry Email", current.Email);
  if (!email) return Fail(Wrap("docker email input failed", email.error()));
  answers.Email = std::move(*email);
  return answers;
}

}  // namespace nimbrel::config
