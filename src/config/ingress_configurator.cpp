/*
 * Asks how the platform is to be reached and writes the choice straight into the ExistingValues
 * tree, without waiting for ApplyConfiguration. Configure combines the list index with the
 * deployment mode to reach the localhost, GCP or ngrok branch. The ngrok branch first gathers
 * credentials and an allowlist into an NgrokConfig, then applies it. Each apply method enables its
 * own section and switches its siblings off: localhost and ngrok under deployment.oss.ingress, GCP
 * under deployment.saas.ingress. The choice is also recorded in IngressConfig, but only after the
 * tree was changed successfully.
 */
#include "config/ingress_configurator.h"

#include <fmt/format.h>

#include "config/ngrok_registration_urls.h"
#include "config/wizard_input.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Error;
using shared::Fail;
using shared::Wrap;

namespace {

// The entries of the ingress list, by position. The second is ngrok in OSS
// mode and GCP in the SaaS modes.
enum class IngressChoice : int { kLocalhost = 0, kExternal = 1 };
// The entries of the allowlist list, by position.
enum class AllowlistChoice : int { kAllowAll = 0, kRestrict = 1 };

// One error shared by the three apply methods. The local static is built on first use, so it does
// not depend on the initialization order of other files.
const Error& NilValues() {
  static const Error kErr("values map is nil");
  return kErr;
}

// A section holding only `enabled`, replacing whatever was there.
Value EnabledOnly(bool enabled) {
  Value section = Value::Mapping();
  section.Set("enabled", Value::Bool(enabled));
  return section;
}

// Switches an existing section off; an absent or mis-shaped one stays as it is.
void DisableIfPresent(Value& parent, std::string_view key) {
  if (Value* section = parent.Find(key); section != nullptr && section->IsMapping()) {
    section->Set("enabled", Value::Bool(false));
  }
}

}  // namespace

IngressConfigurator NewIngressConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) {
  return IngressConfigurator(std::move(modifier));
}

shared::Status IngressConfigurator::Configure(ChartConfiguration& configuration) const {
  std::string current = modifier_->GetCurrentIngressSettings(configuration.ExistingValues);
  shared::ui::Info(fmt::format("Ingress Configuration (current: {})", shared::text::ForCell(current)));
  // A configuration without a mode counts as non-SaaS, so index 1 then means ngrok.
  bool saas = configuration.DeploymentMode && IsSaaSMode(*configuration.DeploymentMode);
  auto choice = shared::ui::SelectFromList(
      "Ingress type", {"Use localhost for Local only visibility",
                       saas ? "Use gcp for Cloud deployment" : "Use ngrok for External visibility"});
  if (!choice) return Fail(Wrap("ingress choice failed", choice.error()));

  IngressConfig ingress;
  Value& tree = configuration.ExistingValues;
  if (choice->index == static_cast<int>(IngressChoice::kLocalhost)) {
    ingress.Type = IngressType::kLocalhost;
    if (auto st = applyLocalhostConfig(tree); !st) return Fail(Wrap("failed to apply localhost configuration", st.error()));
  } else if (saas) {
    ingress.Type = IngressType::kGCP;
    if (auto st = applyGCPConfig(tree); !st) return Fail(Wrap("failed to apply GCP configuration", st.error()));
  } else {
    ingress.Type = IngressType::kNgrok;
    // All ngrok questions are answered before the tree is touched, so a cancelled prompt leaves
    // the old ingress settings in place.
    auto ngrok = configureNgrok(tree);
    if (!ngrok) return Fail(Wrap("ngrok configuration failed", ngrok.error()));
    ingress.Ngrok = std::move(*ngrok);
    if (auto st = applyNgrokConfig(tree, *ingress.Ngrok); !st) {
      return Fail(Wrap("failed to apply ngrok configuration", st.error()));
    }
  }
  configuration.IngressConfig = std::move(ingress);
  // Recorded even when the user picks the type already in use; unlike the Docker step, nothing is
  // compared.
  configuration.ModifiedSections.emplace_back("ingress");
  return shared::Ok();
}

// Reads the tree only for defaults and returns the complete answer; writing it is left to
// applyNgrokConfig.
shared::Result<NgrokConfig> IngressConfigurator::configureNgrok(const Value& tree) const {
  shared::ui::Warning(
      fmt::format("You need to register for an Ngrok account, please visit: {}\n", kNgrokRegistrationURLs.SignUp));
  NgrokConfig current = getCurrentNgrokSettings(tree);
  auto config = collectNgrokCredentials(current);
  if (!config) return Fail(config.error());
  if (auto st = configureNgrokIPAllowlist(*config); !st) return Fail(st.error());
  return config;
}

// Whatever cannot be found stays an empty text. The allowlist is not read back, so the user is
// asked for it afresh each time.
NgrokConfig IngressConfigurator::getCurrentNgrokSettings(const Value& tree) const {
  NgrokConfig current;
  const Value* ngrok = FindPath(tree, {"deployment", "oss", "ingress", "ngrok"});
  if (ngrok == nullptr || !ngrok->IsMapping()) return current;
  if (const auto* url = FindText(*ngrok, {"url"})) current.Domain = *url;
  if (const auto* key = FindText(*ngrok, {"credentials", "apiKey"})) current.APIKey = *key;
  if (const auto* token = FindText(*ngrok, {"credentials", "authtoken"})) current.AuthToken = *token;
  return current;
}

shared::Result<NgrokConfig> IngressConfigurator::collectNgrokCredentials(const NgrokConfig& current) const {
  // Starts empty instead of as a copy of `current`, so each credential in the result comes from a
  // prompt. The allowlist fields keep their defaults until configureNgrokIPAllowlist sets them.
  NgrokConfig config;
  auto domain = AskText(fmt::format("Create a New Domain at {}", kNgrokRegistrationURLs.Domains), current.Domain);
  if (!domain) return Fail(Wrap("domain input failed", domain.error()));
  config.Domain = std::move(*domain);

  auto api_key = AskSecret(fmt::format("Generate a New API key at {}", kNgrokRegistrationURLs.APIKeys), current.APIKey);
  if (!api_key) return Fail(Wrap("API key input failed", api_key.error()));
  config.APIKey = std::move(*api_key);

  auto token =
      AskSecret(fmt::format("Add Tunnel Authtoken at {}", kNgrokRegistrationURLs.AuthTokens), current.AuthToken);
  if (!token) return Fail(Wrap("auth token input failed", token.error()));
  config.AuthToken = std::move(*token);
  return config;
}

// Fills the two allowlist fields and keeps them in step: on success UseAllowedIPs is true only if
// AllowedIPs has at least one entry.
shared::Status IngressConfigurator::configureNgrokIPAllowlist(NgrokConfig& config) const {
  auto choice = shared::ui::SelectFromList("Configure IP allowlist", {"Allow all IPs", "Restrict IPs (recommended)"});
  if (!choice) return Fail(Wrap("IP allowlist choice failed", choice.error()));
  if (choice->index == static_cast<int>(AllowlistChoice::kAllowAll)) {
    config.UseAllowedIPs = false;
    shared::ui::Info("✓ Configured to allow all IPs");
    return shared::Ok();
  }

  config.UseAllowedIPs = true;
  shared::ui::Info("Enter allowed CIDR IP addresses (one per line):");
  // The loop has no upper limit; an empty answer ends it. `n` only numbers the prompts: two
  // entries and an empty answer at #3 leave two addresses in the list.
  for (int n = 1;; ++n) {
    auto address = AskText(fmt::format("IP in CIDR #{}", n));
    if (!address) return Fail(Wrap("IP input failed", address.error()));
    if (address->empty()) break;
    config.AllowedIPs.push_back(std::move(*address));
  }
  // Choosing to restrict and then entering nothing is treated as allowing all, so the flag set
  // above has to be taken back.
  if (config.AllowedIPs.empty()) {
    shared::ui::Warning("⚠ No IPs configured, defaulting to allow all");
    config.UseAllowedIPs = false;
  } else {
    shared::ui::Success(fmt::format("✓ Configured {} allowed IP(s)\n", config.AllowedIPs.size()));
  }
  return shared::Ok();
}

shared::Status IngressConfigurator::applyLocalhostConfig(Value& tree) const {
  if (!tree.IsMapping()) return Fail(NilValues());
  Value& ingress = modifier_->EnsureDeploymentSection(tree).Section("oss").Section("ingress");
  ingress.Set("localhost", EnabledOnly(true));
  // Only the flag of the other types changes. The ngrok url and credentials stay in the tree, so
  // getCurrentNgrokSettings can offer them again if the user switches back.
  DisableIfPresent(ingress, "ngrok");
  DisableIfPresent(ingress, "gcp");
  return shared::Ok();
}

shared::Status IngressConfigurator::applyNgrokConfig(Value& tree, const NgrokConfig& config) const {
  if (!tree.IsMapping()) return Fail(NilValues());
  Value& ingress = modifier_->EnsureDeploymentSection(tree).Section("oss").Section("ingress");

  // Built from scratch and set as a whole, so nothing of the old section survives. An allowedIPs
  // list from an earlier run therefore disappears when the user now allows all IPs.
  Value ngrok = EnabledOnly(true);
  ngrok.Set("url", Value::Text(config.Domain));
  Value credentials = Value::Mapping();
  credentials.Set("apiKey", Value::Text(config.APIKey));
  credentials.Set("authtoken", Value::Text(config.AuthToken));
  ngrok.Set("credentials", std::move(credentials));
  // When all IPs are allowed the key is left out, not written as an empty list.
  if (config.UseAllowedIPs && !config.AllowedIPs.empty()) {
    Value addresses = Value::Sequence();
    for (const std::string& address : config.AllowedIPs) addresses.items().push_back(Value::Text(address));
    ngrok.Set("allowedIPs", std::move(addresses));
  }
  ingress.Set("ngrok", std::move(ngrok));
  // Localhost is written as disabled even if it had no section before, while gcp is touched only
  // if it exists.
  ingress.Set("localhost", EnabledOnly(false));
  DisableIfPresent(ingress, "gcp");
  return shared::Ok();
}

shared::Status IngressConfigurator::applyGCPConfig(Value& tree) const {
  if (!tree.IsMapping()) return Fail(NilValues());
  // Asked before the first change to the tree, so a failed prompt leaves the tree as it was.
  auto answer = AskText("Enter domain prefix for GCP deployment", std::string(kDefaultGCPDomainPrefix));
  if (!answer) return Fail(Wrap("domain prefix input failed", answer.error()));
  // An empty answer falls back to the default prefix.
  std::string prefix = answer->empty() ? std::string(kDefaultGCPDomainPrefix) : *answer;

  Value& ingress = modifier_->EnsureDeploymentSection(tree).Section("saas").Section("ingress");
  Value gcp = EnabledOnly(true);
  gcp.Set("tenantID", Value::Text(prefix));
  ingress.Set("gcp", std::move(gcp));
  ingress.Set("localhost", EnabledOnly(false));
  // Acts on an ngrok section beside gcp under saas; the one under deployment.oss.ingress is not
  // touched here.
  DisableIfPresent(ingress, "ngrok");
  shared::ui::Success(fmt::format("✓ Configured GCP ingress with domain prefix: {}\n", prefix));
  return shared::Ok();
}

}  // namespace nimbrel::config
