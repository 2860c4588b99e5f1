/*
 * Turns an installation request into the settings of one run. Builder settles the certificate
 * directory, describes the app-of-apps chart when a repository is given, and lets the branch in
 * the Helm values file override the request's. It passes the result to Service, which copies the
 * request's switches, and then sets the two interactivity flags itself. A values file that can't
 * be read or parsed is no error here: the request's branch simply stays.
 */
#include "chart/config/config_service.h"

#include <fmt/format.h>

#include "config/deployment_mode.h"
#include "config/yaml_reader.h"
#include "shared/files/read_file.h"
#include "shared/system/paths.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {
namespace {

// The text at `deployment.<section>.repository.branch`; "" for anything else.
std::string RepositoryBranch(const config::Value& values, std::string_view section) {
  // The null checks chain, so the first missing level carries through to the "" below instead of
  // being dereferenced.
  const config::Value* deployment = values.FindMapping("deployment");
  const config::Value* mode = deployment != nullptr ? deployment->FindMapping(section) : nullptr;
  const config::Value* repository = mode != nullptr ? mode->FindMapping("repository") : nullptr;
  const config::Value* branch = repository != nullptr ? repository->Find("branch") : nullptr;
  if (branch == nullptr || !branch->IsText()) return "";
  return branch->scalar();
}

}  // namespace

Service::Service(PathResolver resolver) : resolver_(std::move(resolver)) {}

shared::Status Service::Initialize() const {
  if (auto done = system_.Initialize(); !done) return shared::Fail(done.error());
  const std::string dir = resolver_.GetCertificateDirectory();
  // With neither a home nor a working directory there is no path to create, and that counts as
  // success.
  if (dir.empty()) return shared::Ok();
  // The resolver ignores a creation failure and leaves its working-directory fallback uncreated;
  // this call reports the first and creates the second.
  return shared::system::MkdirAll(dir, 0755);
}

ChartInstallConfig Service::BuildInstallConfig(const InstallationRequest& req, const std::string& cluster_name,
                                               std::optional<AppOfAppsConfig> app_of_apps) const {
  if (app_of_apps && app_of_apps->CertDir.empty()) app_of_apps->CertDir = resolver_.GetCertificateDirectory();
  ChartInstallConfig config;
  config.ClusterName = cluster_name;
  config.Force = req.Force;
  config.DryRun = req.DryRun;
  config.Verbose = req.Verbose;
  config.AppOfApps = std::move(app_of_apps);
  return config;
}

shared::Result<ChartInstallConfig> Builder::BuildInstallConfigWithCustomHelmPath(
    const InstallationRequest& req, const std::string& cluster_name, const std::string& github_repo,
    const std::string& helm_values_path, const std::string& deployment_mode) const {
  const std::string cert_dir = req.CertDir.empty() ? service_.GetCertificateDirectory() : req.CertDir;

  std::optional<AppOfAppsConfig> app_of_apps;
  if (!github_repo.empty()) {
    app_of_apps = NewAppOfAppsConfig();
    app_of_apps->GitHubRepo = github_repo;
    // Replaces the preset "main"; it lasts only if the values file records no branch for the mode.
    app_of_apps->GitHubBranch = req.GitHubBranch;
    app_of_apps->CertDir = cert_dir;
    if (!helm_values_path.empty()) app_of_apps->ValuesFile = helm_values_path;

    // With "develop" under deployment.saas.repository.branch, mode "saas-shared" and a request for
    // "main", the run uses "develop".
    if (std::string branch = getBranchForDeploymentMode(helm_values_path, deployment_mode); !branch.empty()) {
      app_of_apps->GitHubBranch = std::move(branch);
      if (req.Verbose) {
        shared::ui::Info(fmt::format("📥 Using branch '{}' from Helm values\n",
                                     shared::text::ForCell(app_of_apps->GitHubBranch)));
      }
    } else if (req.Verbose) {
      shared::ui::Info(fmt::format("📥 Using default branch '{}'\n", shared::text::ForCell(app_of_apps->GitHubBranch)));
    }
  }

  ChartInstallConfig config = service_.BuildInstallConfig(req, cluster_name, std::move(app_of_apps));
  // Service leaves both flags off, so they must be set after its call; a non-interactive run is
  // also a silent one.
  config.Silent = req.NonInteractive;
  config.NonInteractive = req.NonInteractive;
  return config;
}

std::string Builder::getBranchForDeploymentMode(const std::string& helm_values_path,
                                                const std::string& deployment_mode) const {
  // The fallback serves only this lookup: ValuesFile stays unset when no path was given.
  const std::string path = helm_values_path.empty() ? "./helm-values.yaml" : helm_values_path;
  auto text = shared::files::ReadFile(path);
  if (!text) return "";
  auto values = config::ParseYaml(*text);
  if (!values) return "";
  const bool shared_saas = deployment_mode == config::kDeploymentModeSaaSShared;
  return RepositoryBranch(*values, shared_saas ? "saas" : "oss");
}

}  // namespace nimbrel::chart
