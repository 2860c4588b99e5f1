/*
 * Moves Helm values between YAML files and a Value tree, and writes the wizard's answers to their
 * keys. The Load methods give a mapping or an error, which is what ApplyConfiguration requires of
 * its tree. ApplyConfiguration sets the deployment mode first, then the branch, registry and SaaS
 * values that were recorded, and CreateTemporaryValuesFile emits the result through WriteValues.
 * The GetCurrent and GetSaaS readers supply present settings and change nothing; they rest on
 * FindPath and FindText.
 */
#include "config/helm_values_modifier.h"

#include <sys/stat.h>


#include <fmt/format.h>

#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "shared/files/atomic_write.h"
#include "shared/files/read_file.h"

namespace nimbrel::config {

using shared::Error;
using shared::Fail;
using shared::Wrap;

namespace {

constexpr mode_t kValuesFileMode = 0600;

std::string_view KindName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kScalar:
      return "scalar";
    case Value::Kind::kSequence:
      return "sequence";
    case Value::Kind::kMapping:
      return "mapping";
  }
  // Reached only by a kind outside the enum; it keeps the function returning a value on every
  // path.
  return "value";
}

}  // namespace

// Goes down one key at a time. If `registry` holds a scalar, the path registry, docker gives
// nullptr at the second key, and an empty path gives the tree itself. The result points into the
// tree, so do not keep it across changes to the tree.
const Value* FindPath(const Value& tree, std::initializer_list<std::string_view> path) {
  const Value* at = &tree;
  for (std::string_view key : path) {
    if (!at->IsMapping()) return nullptr;
    at = at->Find(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

const std::string* FindText(const Value& tree, std::initializer_list<std::string_view> path) {
  const Value* v = FindPath(tree, path);
  return v != nullptr && v->IsText() ? &v->scalar() : nullptr;
}

shared::Result<Value> HelmValuesModifier::LoadExistingValues(const std::string& path) const {
  struct stat st {};
  // Checked apart from reading so that an absent file gets its own message. Any other stat
  // failure, such as a directory that cannot be searched, is reported the same way.
  if (::stat(path.c_str(), &st) != 0) return Fail(Error(fmt::format("helm values file not found at {}", path)));

  auto content = shared::files::ReadFile(path);
  if (!content) return Fail(Wrap("failed to read helm values file", content.error()));

  auto parsed = ParseYaml(*content, path);
  if (!parsed) return Fail(Wrap("failed to parse helm values YAML", parsed.error()));
  // An empty document parses to null. It becomes an empty mapping here because ApplyConfiguration
  // refuses a tree that is not a mapping.
  if (parsed->IsNull()) return Value::Mapping();
  if (!parsed->IsMapping()) {
    return Fail(Wrap("failed to parse helm values YAML",
                     Error(fmt::format("{}: the top level is a {}, not a mapping", path, KindName(*parsed)))));
  }
  return std::move(*parsed);
}

shared::Result<Value> HelmValuesModifier::LoadOrCreateBaseValues() const {
  const std::string path(kBaseHelmValuesFile);
  struct stat st {};
  // Only a failed stat leads to the empty tree. A file that is found but cannot be read or parsed
  // remains an error, so the user's settings are not silently replaced by an empty start.
  if (::stat(path.c_str(), &st) != 0) return Value::Mapping();
  return LoadExistingValues(path);
}

// The returned path is relative, so it is good only while the working directory stays the same.
shared::Result<std::string> HelmValuesModifier::CreateTemporaryValuesFile(const Value& tree) const {
  const std::string path(kTempHelmValuesFile);
  // Helm reads it moments later and it is removed when the run ends: waiting
  // for the disk would only delay the next step.
  if (auto st = WriteValues(tree, path, shared::files::Flush::kScratch); !st) {
    return Fail(Wrap("failed to create temporary values file", st.error()));
  }
  return path;
}

shared::Status HelmValuesModifier::WriteValues(const Value& tree, const std::string& path,
                                               shared::files::Flush flush) const {
  std::string yaml = EmitYaml(tree);
  if (auto st = shared::files::WriteFileAtomically(path, yaml, kValuesFileMode, flush); !st) {
    return Fail(Wrap("failed to write updated helm values file", st.error()));
  }
  return shared::Ok();
}

// Answers that were not recorded leave their keys untouched. The ingress choice is not handled
// here because the ingress step has already written it into the tree. After an error the tree may
// be partly changed.
shared::Status HelmValuesModifier::ApplyConfiguration(Value& tree, const ChartConfiguration& configuration) const {
  // Writing into no tree at all would lose every answer.
  if (!tree.IsMapping()) return Fail(Error("values map is nil"));

  const auto& mode = configuration.DeploymentMode;
  if (mode) {
    if (auto st = applyDeploymentMode(tree, *mode); !st) return Fail(Wrap("failed to apply deployment mode", st.error()));
  }
  // Used in OSS mode only; in the SaaS modes the OSS branch comes from SaaSConfig and is written
  // by applySaaSConfig.
  if (configuration.Branch && mode && IsOSSMode(*mode)) updateOSSBranch(tree, *configuration.Branch);
  if (const auto& docker = configuration.DockerRegistry) {
    // Without a recorded mode the credentials go under registry.docker.
    Value& registry = tree.Section("registry").Section(mode && IsSaaSMode(*mode) ? "ghcr" : "docker");
    registry.Set("username", Value::Text(docker->Username));
    registry.Set("password", Value::Text(docker->Password));
    registry.Set("email", Value::Text(docker->Email));
  }
  if (const auto& saas = configuration.SaaSConfig) {
    applySaaSConfig(tree, *saas);
  }
  return shared::Ok();
}

shared::Status HelmValuesModifier::applyDeploymentMode(Value& tree, const DeploymentMode& mode) const {
  Value& deployment = EnsureDeploymentSection(tree);
  bool oss = IsOSSMode(mode);
  if (!oss && !IsSaaSMode(mode)) return Fail(Error(fmt::format("unknown deployment mode: {}", mode.value)));
  // Both flags are written each time, so a file that had the other mode enabled ends with exactly
  // one on. "saas" and "saas-shared" give the same pair: oss false, saas true.
  deployment.Section("oss").Set("enabled", Value::Bool(oss));
  deployment.Section("saas").Set("enabled", Value::Bool(!oss));
  return shared::Ok();
}

// Sets four keys and leaves their neighbours in the same sections alone. A SaaS deployment carries
// two branches, its own and the one of the OSS repository.
void HelmValuesModifier::applySaaSConfig(Value& tree, const SaaSConfig& saas) const {
  Value& deployment = EnsureDeploymentSection(tree);
  Value& saas_repository = deployment.Section("saas").Section("repository");
  saas_repository.Set("password", Value::Text(saas.RepositoryPassword));
  saas_repository.Set("branch", Value::Text(saas.SaaSBranch));
  deployment.Section("saas").Section("config").Set("password", Value::Text(saas.ConfigRepositoryPassword));
  deployment.Section("oss").Section("repository").Set("branch", Value::Text(saas.OSSBranch));
}

Value& HelmValuesModifier::EnsureDeploymentSection(Value& tree) const { return tree.Section("deployment"); }

void HelmValuesModifier::updateOSSBranch(Value& tree, const std::string& branch) const {
  EnsureDeploymentSection(tree).Section("oss").Section("repository").Set("branch", Value::Text(branch));
}

// Each field falls back on its own: a file with only a user name gives that name, "****" and the
// placeholder address. A stored empty text is returned as it is, not replaced by the default.
DockerRegistryConfig HelmValuesModifier::GetCurrentDockerSettings(const Value& tree) const {
  DockerRegistryConfig current{std::string(kDefaultRegistryUsername), std::string(kPasswordPlaceholder),
                               std::string(kPlaceholderEmail)};
  if (const auto* v = FindText(tree, {"registry", "docker", "username"})) current.Username = *v;
  if (const auto* v = FindText(tree, {"registry", "docker", "password"})) current.Password = *v;
  if (const auto* v = FindText(tree, {"registry", "docker", "email"})) current.Email = *v;
  return current;
}

std::string HelmValuesModifier::GetCurrentIngressSettings(const Value& tree) const {
  const Value* enabled = FindPath(tree, {"deployment", "oss", "ingress", "ngrok", "enabled"});
  return std::string(IngressTypeName(enabled != nullptr && enabled->IsTrue() ? IngressType::kNgrok
                                                                             : IngressType::kLocalhost));
}

// The default replaces an absent or non-text value only; a stored empty branch comes back empty.
std::string HelmValuesModifier::GetCurrentOSSBranch(const Value& tree) const {
  const auto* branch = FindText(tree, {"deployment", "oss", "repository", "branch"});
  return branch != nullptr ? *branch : std::string(kDefaultBranch);
}

std::string HelmValuesModifier::GetSaaSBranchFromValues(const Value& tree) const {
  const auto* branch = FindText(tree, {"deployment", "saas", "repository", "branch"});
  return branch != nullptr ? *branch : std::string(kDefaultBranch);
}

// An empty result can mean either that no password is stored or that an empty one is.
std::string HelmValuesModifier::GetSaaSRepositoryPassword(const Value& tree) const {
  const auto* password = FindText(tree, {"deployment", "saas", "repository", "password"});
  return password != nullptr ? *password : std::string();
}

}  // namespace nimbrel::config
