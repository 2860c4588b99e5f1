/*
 * Declares a step that edits a ChartConfiguration in place. The ngrok side is split in two: the
 * methods that gather settings take a const tree and hand back an NgrokConfig, while the apply
 * methods take a mutable tree. Failures travel back as Status or Result values, so a caller has to
 * check them.
 */
#pragma once
// Wizard step: how the installed platform is reached. Unlike the other
// steps it writes its answers straight into the values tree.

#include <memory>
#include <string>

#include "config/chart_configuration.h"
#include "config/helm_values_modifier.h"
#include "config/ingress_config.h"
#include "shared/error/error.h"

namespace nimbrel::config {

inline constexpr std::string_view kDefaultGCPDomainPrefix = "nimbrel-tenant";

class IngressConfigurator {
 public:
  explicit IngressConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) : modifier_(std::move(modifier)) {}
  shared::Status Configure(ChartConfiguration& configuration) const;

 private:
  [[nodiscard]] shared::Result<NgrokConfig> configureNgrok(const Value& tree) const;
  [[nodiscard]] NgrokConfig getCurrentNgrokSettings(const Value& tree) const;
  [[nodiscard]] shared::Result<NgrokConfig> collectNgrokCredentials(const NgrokConfig& current) const;
  [[nodiscard]] shared::Status configureNgrokIPAllowlist(NgrokConfig& config) const;
  [[nodiscard]] shared::Status applyLocalhostConfig(Value& tree) const;
  [[nodiscard]] shared::Status applyNgrokConfig(Value& tree, const NgrokConfig& config) const;
  [[nodiscard]] shared::Status applyGCPConfig(Value& tree) const;

  // Shared with whoever passed it in and pointing to const, so this step can only call the
  // modifier's const methods.
  std::shared_ptr<const HelmValuesModifier> modifier_;
};

IngressConfigurator NewIngressConfigurator(std::shared_ptr<const HelmValuesModifier> modifier);

}  // namespace nimbrel::config
