// The GHCR step of the configuration wizard: GitHub Container Registry
// credentials for the SaaS modes. The stored token is never offered: keeping
// the credentials still means typing the token again.

#include <fmt/format.h>

#include "config/configuration_wizard.h"
#include "config/wizard_input.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

namespace {

// The entries offered when real credentials are stored, by position.
enum class StoredGHCRChoice : int { kKeep = 0, kUpdate = 1 };

}  // namespace

// Reads the stored user name and e-mail from registry.ghcr, then either keeps both and asks for
// the token alone, or asks for all three with the stored values as defaults.
shared::Result<GHCRCredentials> ConfigurationWizard::configureGHCRCredentials(
    const ChartConfiguration& configuration) {
  GHCRCredentials current{std::string(kDefaultRegistryUsername), "", std::string(kPlaceholderEmail)};
  bool existing = false;
  if (const Value* ghcr = FindPath(configuration.ExistingValues, {"registry", "ghcr"}); ghcr && ghcr->IsMapping()) {
    const std::string* username = FindText(*ghcr, {"username"});
    // Only a non-empty name other than "default" counts as stored credentials. "default" is what
    // `current` starts with, so a file holding it gets the one-entry list.
    if (username != nullptr && !username->empty() && *username != kDefaultRegistryUsername) {
      current.Username = *username;
      existing = true;
    }
    // Taken whether or not a real user name was found, so a stored address is still offered as the
    // default below.
    if (const std::string* email = FindText(*ghcr, {"email"}); email != nullptr && !email->empty()) {
      current.Email = *email;
    }
  }

  shared::ui::Info("GHCR Registry Credentials Configuration");
  std::vector<std::string> entries;
  if (existing) {
    entries = {fmt::format("Keep existing GHCR credentials ({})", shared::text::ForCell(current.Username)), "Update GHCR credentials"};
  } else {
    entries = {"Configure GHCR credentials"};
  }
  auto choice = shared::ui::SelectFromList("GHCR credentials", entries);
  if (!choice) return Fail(Wrap("GHCR credentials choice failed", choice.error()));

  // Testing the index alone would not do: in the one-entry list index 0 means "Configure", the
  // same number as kKeep.
  if (existing && choice->index == static_cast<int>(StoredGHCRChoice::kKeep)) {
    auto password = AskSecret("GHCR Registry Password/Token (required)");
    if (!password) return Fail(Wrap("GHCR password input failed", password.error()));
    current.Password = std::move(*password);
    return current;
  }

  // A separate object, so that `current` serves only as the source of defaults and the token comes
  // from this prompt alone.
  GHCRCredentials answers;
  auto username = AskText("GHCR Registry Username", current.Username);
  if (!username) return Fail(Wrap("GHCR username input failed", username.error()));
  answers.Username = std::move(*username);
  auto password = AskSecret("GHCR Registry Password/Token");
  if (!password) return Fail(Wrap("GHCR password input failed", password.error()));
  answers.Password = std::move(*password);
  auto email = AskText("GHCR Registry Email", current.Email);
  if (!email) return Fail(Wrap("GHCR email input failed", email.error()));
  answers.Email = std::move(*email);
  return answers;
}

}  // namespace nimbrel::config
