#include "dev/services/scaffold/dev_chart_provider.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "config/values_tree.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/files/atomic_write.h"
#include "shared/files/read_file.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::scaffold {
namespace {

namespace fs = std::filesystem;

// The chart phase's time limit passed: the installation was ended on
// purpose, wherever it was (a listing, the readiness wait, a helm step).
bool timedOut(const shared::Context& ctx, const shared::Status& installed) {
  if (shared::EndingOf(installed) == shared::Ending::kDeadline) return true;
  const auto err = ctx.err();
  return err && shared::EndingOf(*err) == shared::Ending::kDeadline;
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec_a, ec_b;
  const bool equivalent = fs::equivalent(a, b, ec_a);
  if (!ec_a) return equivalent;
  const fs::path abs_a = fs::absolute(a, ec_a).lexically_normal();
  const fs::path abs_b = fs::absolute(b, ec_b).lexically_normal();
  if (ec_a || ec_b) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
  return abs_a == abs_b;
}

shared::Status Provider::ValidateHelmValuesFile(const std::string& path) const {
  if (path.empty()) return shared::Fail("helm values file path cannot be empty");
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) {
    return shared::Fail(shared::Wrap(fmt::format("failed to resolve absolute path for {}", path),
                                     shared::Error(ec.message())));
  }
  if (!fs::exists(absolute, ec)) return shared::Fail(fmt::format("helm values file not found: {}", absolute.string()));
  if (options_.Verbose) shared::ui::Success(fmt::format("Helm values file found: {}\n", absolute.string()));
  return shared::Ok();
}

shared::Status Provider::CreateDevHelmValuesFile(const std::string& base_values_file,
                                                 const std::string& output_file) const {
  config::Value tree = config::Value::Mapping();
  std::error_code ec;
  if (fs::exists(output_file, ec)) {
    auto text = shared::files::ReadFile(output_file);
    if (!text) return shared::Fail(shared::Wrap("failed to read existing helm values", text.error()));
    // A file we cannot parse is replaced rather than blocking development.
    if (auto parsed = config::ParseYaml(*text); parsed && parsed->IsMapping()) tree = std::move(*parsed);
  }

  if (!base_values_file.empty() && !SamePath(base_values_file, output_file)) {
    if (auto valid = ValidateHelmValuesFile(base_values_file); !valid) return valid;
    auto text = shared::files::ReadFile(base_values_file);
    if (!text) return shared::Fail(shared::Wrap("failed to read base helm values", text.error()));
    auto base = config::ParseYaml(*text, base_values_file);
    if (!base) return shared::Fail(shared::Wrap("failed to parse base helm values", base.error()));
    for (const auto& entry : base->entries()) {
      if (entry.key.IsScalar()) tree.Set(entry.key.scalar(), entry.value);
    }
  }

  tree.Section("global").Set("autoSync", config::Value::Bool(false));

  // A values file kept elsewhere and linked here stays linked: the file the
  // link points at is what gets replaced.
  auto target = shared::files::FollowLinks(output_file);
  if (!target) return shared::Fail(shared::Wrap("failed to write helm values", target.error()));
  if (auto written = shared::files::WriteFileAtomically(*target, config::EmitYaml(tree), 0644); !written) {
    return shared::Fail(shared::Wrap("failed to write helm values", written.error()));
  }
  if (options_.Verbose) {
    shared::ui::Info(fmt::format("Created development helm values file: {}\n", output_file));
    shared::ui::Info("Development settings applied: global.autoSync = false");
  }
  return shared::Ok();
}

shared::Status Provider::InstallChartsWithContext(const shared::Context& ctx, const std::string& cluster_name,
                                                  const std::string& helm_values_file) {
  shared::ui::Warning("Nimbrel chart needs to be reinstalled to disable autoSync for Skaffold usage...\n");
  if (auto created = CreateDevHelmValuesFile(helm_values_file, kDevValuesFile); !created) {
    return shared::Fail(shared::Wrap("failed to create development helm values", created.error()));
  }
  if (options_.Verbose) {
    shared::ui::Info("Created helm-values.yaml with development settings\n");
    shared::ui::Info("AutoSync is disabled for Skaffold development workflow");
  }
  if (auto err = ctx.err()) return shared::Fail(shared::Wrap("chart installation cancelled", *err));
  if (!options_.Install) return shared::Fail("chart installation failed: no chart installation configured");

  // Interactive and without a mode: the installation asks its configuration
  // questions, starting from the values just written.
  ChartInstallRequest request;
  request.Args = {cluster_name};
  request.Verbose = options_.Verbose;
  request.GitHubRepo = options_.Repository;
  request.GitHubBranch = "main";

  // Every program of the installation runs under `ctx`: past its deadline
  // they are ended with their process groups and the installation returns.
  const shared::Status installed = options_.Install(ctx, request);
  if (shared::WasInterrupted(ctx)) return shared::Fail(shared::EndOf(ctx));
  if (!installed && !timedOut(ctx, installed)) {
    // Already said on screen, or the user's own decision: passed up as it is.
    if (shared::IsOutcome(installed.error())) return installed;
    return shared::Fail(shared::Wrap("chart installation failed", installed.error()));
  }
  shared::ui::Success("ArgoCD Applications reinstalled");
  return shared::Ok();
}

std::unique_ptr<Provider> NewProvider(ChartProviderOptions options) {
  return std::make_unique<Provider>(std::move(options));
}

}  // namespace nimbrel::dev::scaffold
