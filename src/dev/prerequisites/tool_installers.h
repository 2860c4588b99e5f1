#pragma once
// The development tools: whether each is on the search path, how to get it,
// and automatic installation where Homebrew can do it (macOS, and Linux with
// Homebrew on PATH); elsewhere installation is refused with the tool's page.

#include <memory>
#include <string>
#include <string_view>

#include "cluster/prerequisites/tool_environment.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::prerequisites {

class ToolInstaller {
 public:
  virtual ~ToolInstaller() = default;
  [[nodiscard]] virtual bool IsInstalled() const = 0;
  virtual shared::Status Install(const shared::Context& ctx) const = 0;
  [[nodiscard]] virtual std::string GetInstallHelp() const = 0;
  // True when Install can do anything on this machine (Homebrew is on PATH).
  [[nodiscard]] virtual bool CanInstall() const = 0;
};

// What differs between the tools; the behaviour is shared.
struct ToolFacts {
  std::string_view Key;          // "jq": the program and the lookup key
  std::string_view DisplayName;  // "jq", "Skaffold", "Telepresence" in refusal messages
  std::string_view Formula;      // the Homebrew formula
  std::string_view Page;         // the installation page for this platform
};

class BrewToolInstaller : public ToolInstaller {
 public:
  BrewToolInstaller(const cluster::ToolEnvironment& env, ToolFacts facts) : env_(env), facts_(facts) {}
  [[nodiscard]] bool IsInstalled() const override;
  shared::Status Install(const shared::Context& ctx) const override;
  [[nodiscard]] bool CanInstall() const override;

 protected:
  const cluster::ToolEnvironment& env_;
  ToolFacts facts_;
};

class JqInstaller final : public BrewToolInstaller {
 public:
  explicit JqInstaller(const cluster::ToolEnvironment& env);
  [[nodiscard]] std::string GetInstallHelp() const override;
};

class ScaffoldInstaller final : public BrewToolInstaller {
 public:
  explicit ScaffoldInstaller(const cluster::ToolEnvironment& env);
  [[nodiscard]] std::string GetInstallHelp() const override;
};

class TelepresenceInstaller final : public BrewToolInstaller {
 public:
  explicit TelepresenceInstaller(const cluster::ToolEnvironment& env);
  [[nodiscard]] std::string GetInstallHelp() const override;
};

// The installer for a tool key ("telepresence", "jq", "skaffold"), nullptr otherwise.
std::unique_ptr<ToolInstaller> NewToolInstaller(const cluster::ToolEnvironment& env, std::string_view key);

}  // namespace nimbrel::dev::prerequisites
