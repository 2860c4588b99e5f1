/*
 * Checks how the wizard's answers get into the Helm values tree, and how that tree is read, loaded
 * and saved. Parameterised tests run each writer against trees of the wrong shape, then look up
 * dotted paths in the result and in a copy that was emitted and parsed again. A table of readers
 * fixes the default returned when a key is absent or has the wrong type. The ApplyConfiguration
 * tests pin which answers are written in which mode. The file tests work in a temporary directory
 * and cover refused input, the emitted text, file permissions and failed writes.
 */
#include "config/helm_values_modifier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "config/repository_url.h"
#include "shared/files/read_file.h"
#include "config_test_support.h"

namespace nimbrel::config {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::Parse;
using testing::TextAt;

const HelmValuesModifier kModifier;

// ---- Writers: every key path, starting from files whose sections have the
// wrong shape. Get-or-create replaces whatever is in the way.

struct WriterCase {
  // Becomes part of the generated test name, so it must be unique and hold only letters, digits
  // and underscores.
  std::string name;
  // Returns void because ASSERT_TRUE needs that. A failed assertion therefore ends just the
  // lambda, and the test goes on to check the paths.
  std::function<void(Value&)> write;
  std::vector<std::pair<std::string, std::string>> expected;  // dotted path -> TextAt
};

ChartConfiguration WithDocker(std::optional<std::string> mode) {
  ChartConfiguration c;
  if (mode) c.DeploymentMode = DeploymentMode{*mode};
  c.DockerRegistry = DockerRegistryConfig{"user", "secret", ""};
  return c;
}

ChartConfiguration WithMode(const std::string& mode) {
  ChartConfiguration c;
  c.DeploymentMode = DeploymentMode{mode};
  return c;
}

// The mode is set because the branch is written only in OSS mode.
ChartConfiguration WithBranch(const std::string& branch) {
  ChartConfiguration c = WithMode("oss");
  c.Branch = branch;
  return c;
}

// No mode is set: the SaaS answers are written without one. The empty second token checks that
// empty text is written, not skipped.
ChartConfiguration WithSaaS() {
  ChartConfiguration c;
  c.SaaSConfig = SaaSConfig{"repo-token", "", "saas-br", "oss-br"};
  return c;
}

// The mode picks the registry section: saas and saas-shared write to registry.ghcr, while oss and
// no mode write to registry.docker. Both SaaS modes also set the same two `enabled` flags, so the
// flags alone cannot tell them apart.
const std::vector<WriterCase> kWriters = {
    {"mode_oss", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithMode("oss"))); },
     {{"deployment.oss.enabled", "<true>"}, {"deployment.saas.enabled", "<false>"}}},
    {"mode_saas", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithMode("saas"))); },
     {{"deployment.oss.enabled", "<false>"}, {"deployment.saas.enabled", "<true>"}}},
    {"mode_saas_shared", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithMode("saas-shared"))); },
     {{"deployment.oss.enabled", "<false>"}, {"deployment.saas.enabled", "<true>"}}},
    {"oss_branch", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithBranch("dev"))); },
     {{"deployment.oss.repository.branch", "dev"}}},
    {"saas_config", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithSaaS())); },
     {{"deployment.saas.repository.password", "repo-token"},
      {"deployment.saas.repository.branch", "saas-br"},
      {"deployment.saas.config.password", ""},
      {"deployment.oss.repository.branch", "oss-br"}}},
    {"docker_without_mode", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithDocker(std::nullopt))); },
     {{"registry.docker.username", "user"}, {"registry.docker.password", "secret"}, {"registry.docker.email", ""}}},
    {"docker_oss", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithDocker("oss"))); },
     {{"registry.docker.username", "user"}}},
    {"docker_saas_shared", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithDocker("saas-shared"))); },
     {{"registry.ghcr.username", "user"}, {"registry.ghcr.password", "secret"}, {"registry.ghcr.email", ""}}},
    {"docker_saas", [](Value& t) { ASSERT_TRUE(kModifier.ApplyConfiguration(t, WithDocker("saas"))); },
     {{"registry.ghcr.username", "user"}}},
};

// Where the wrong shape sits: none, or at a section on the way.
struct Shape {
  std::string name;
  std::string yaml;
};
// The wrong values move inward, from whole sections to the parents of the leaves. The last row has
// no registry at all, so there the writers must create it.
const std::vector<Shape> kShapes = {
    {"empty", "{}"},
    {"null_sections", "deployment: null\nregistry: ~\n"},
    {"text_sections", "deployment: \"x\"\nregistry: x\n"},
    {"list_sections", "deployment: [a]\nregistry: [b]\n"},
    {"wrong_inner", "deployment:\n  oss: 1\n  saas: [x]\nregistry:\n  docker: text\n  ghcr: null\n"},
    {"wrong_leaf_parents", "deployment:\n  oss: {repository: str}\n  saas: {repository: [1], config: ~}\n"},
};

class KeyPaths : public ::testing::TestWithParam<std::tuple<WriterCase, Shape>> {};

TEST_P(KeyPaths, AreWrittenThroughAnyShapeAndReadBack) {
  const auto& [writer, shape] = GetParam();
  Value tree = Parse(shape.yaml);
  writer.write(tree);
  // Written, and still there after a trip through the file format.
  Value reread = Parse(EmitYaml(tree));
  for (const auto& [path, expected] : writer.expected) {
    EXPECT_EQ(TextAt(tree, path), expected) << path;
    // The second check catches values that change in the file format: an empty email emitted bare,
    // for instance, would read back as null and not as text.
    EXPECT_EQ(TextAt(reread, path), expected) << path;
  }
}

// Nine writers times six shapes give 54 tests, each named after both, such as
// mode_oss_null_sections.
INSTANTIATE_TEST_SUITE_P(Writers, KeyPaths, ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kShapes)),
                         [](const auto& param_info) {
                           return std::get<0>(param_info.param).name + "_" + std::get<1>(param_info.param).name;
                         });

TEST(KeyPaths, RegistryCredentialsLeaveTheOtherRegistryAlone) {
  for (const std::string mode : {"oss", "saas"}) {
    Value tree = Parse("registry: {docker: {username: d}, ghcr: {username: g}}");
    ASSERT_TRUE(kModifier.ApplyConfiguration(tree, WithDocker(mode)));
    EXPECT_EQ(TextAt(tree, mode == "oss" ? "registry.ghcr.username" : "registry.docker.username"),
              mode == "oss" ? "g" : "d");
  }
}

TEST(KeyPaths, WritesKeepSiblingsOfMappingSections) {
  Value tree = Parse("deployment:\n  oss:\n    repository: {url: u, branch: old}\n    extra: 1\n");
  ASSERT_TRUE(kModifier.ApplyConfiguration(tree, WithBranch("new")));
  EXPECT_EQ(TextAt(tree, "deployment.oss.repository.branch"), "new");
  EXPECT_EQ(TextAt(tree, "deployment.oss.repository.url"), "u");
  // `extra: 1` is a number, so "<not text>" shows that it is still there; a lost key would give
  // "<missing>".
  EXPECT_EQ(TextAt(tree, "deployment.oss.extra"), "<not text>");
}

// ---- Readers and their defaults.

struct ReaderCase {
  std::string name;
  std::string yaml;  // "" for an absent tree
  std::function<std::string(const Value&)> read;
  std::string expected;
};

std::string OSSBranch(const Value& t) { return kModifier.GetCurrentOSSBranch(t); }
std::string SaaSBranch(const Value& t) { return kModifier.GetSaaSBranchFromValues(t); }
std::string SaaSPassword(const Value& t) { return kModifier.GetSaaSRepositoryPassword(t); }
std::string Ingress(const Value& t) { return kModifier.GetCurrentIngressSettings(t); }
std::string Docker(const Value& t) {
  auto d = kModifier.GetCurrentDockerSettings(t);
  return d.Username + "|" + d.Password + "|" + d.Email;
}

class Readers : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Readers, FallBackToTheirDefaults) {
  const ReaderCase& c = GetParam();
  // An absent tree and an empty mapping are different values, and the readers must give the same
  // default for both.
  Value tree = c.yaml.empty() ? Value() : Parse(c.yaml);
  EXPECT_EQ(c.read(tree), c.expected);
}

// A value counts only if it has the right YAML type. The bare branch 2024 is a number and falls
// back to main, while the quoted one is text and is returned; empty text is returned as it is. The
// ngrok flag works the other way round: true and True are booleans, but the quoted "true" is text
// and reads as localhost. Docker fields fall back one by one, so a password of 12 gives the
// placeholder without losing the username.
INSTANTIATE_TEST_SUITE_P(
    Cases, Readers,
    ::testing::Values(
        ReaderCase{"oss_branch_absent_tree", "", OSSBranch, "main"},
        ReaderCase{"oss_branch_empty_file", "{}", OSSBranch, "main"},
        ReaderCase{"oss_branch_null_section", "deployment: null", OSSBranch, "main"},
        ReaderCase{"oss_branch_text_section", "deployment: {oss: x}", OSSBranch, "main"},
        ReaderCase{"oss_branch_list_section", "deployment: {oss: {repository: [a]}}", OSSBranch, "main"},
        ReaderCase{"oss_branch_number", "deployment: {oss: {repository: {branch: 2024}}}", OSSBranch, "main"},
        ReaderCase{"oss_branch_quoted_number", "deployment: {oss: {repository: {branch: \"2024\"}}}", OSSBranch,
                   "2024"},
        ReaderCase{"oss_branch_empty_text", "deployment: {oss: {repository: {branch: \"\"}}}", OSSBranch, ""},
        ReaderCase{"oss_branch_set", "deployment: {oss: {repository: {branch: dev}}}", OSSBranch, "dev"},
        ReaderCase{"saas_branch_absent_tree", "", SaaSBranch, "main"},
        ReaderCase{"saas_branch_missing", "deployment: {saas: {}}", SaaSBranch, "main"},
        ReaderCase{"saas_branch_empty_text", "deployment: {saas: {repository: {branch: ''}}}", SaaSBranch, ""},
        ReaderCase{"saas_branch_set", "deployment: {saas: {repository: {branch: rel}}}", SaaSBranch, "rel"},
        ReaderCase{"saas_password_missing", "{}", SaaSPassword, ""},
        ReaderCase{"saas_password_null", "deployment: {saas: {repository: {password: null}}}", SaaSPassword, ""},
        ReaderCase{"saas_password_set", "deployment: {saas: {repository: {password: tok}}}", SaaSPassword, "tok"},
        ReaderCase{"docker_absent_tree", "", Docker, "default|****|someone@example.com"},
        ReaderCase{"docker_text_registry", "registry: x", Docker, "default|****|someone@example.com"},
        ReaderCase{"docker_list_docker", "registry: {docker: [a]}", Docker, "default|****|someone@example.com"},
        ReaderCase{"docker_partial", "registry: {docker: {username: me, password: 12}}", Docker,
                   "me|****|someone@example.com"},
        ReaderCase{"docker_full", "registry: {docker: {username: me, password: pw, email: a@b.c}}", Docker,
                   "me|pw|a@b.c"},
        ReaderCase{"ingress_absent_tree", "", Ingress, "localhost"},
        ReaderCase{"ingress_enabled", "deployment: {oss: {ingress: {ngrok: {enabled: true}}}}", Ingress, "ngrok"},
        ReaderCase{"ingress_enabled_capital", "deployment: {oss: {ingress: {ngrok: {enabled: True}}}}", Ingress,
                   "ngrok"},
        ReaderCase{"ingress_quoted_true", "deployment: {oss: {ingress: {ngrok: {enabled: \"true\"}}}}", Ingress,
                   "localhost"},
        ReaderCase{"ingress_disabled", "deployment: {oss: {ingress: {ngrok: {enabled: false}}}}", Ingress,
                   "localhost"},
        ReaderCase{"ingress_gcp_only", "deployment: {saas: {ingress: {gcp: {enabled: true}}}}", Ingress,
                   "localhost"},
        ReaderCase{"ingress_ngrok_list", "deployment: {oss: {ingress: {ngrok: [enabled]}}}", Ingress,
                   "localhost"}),
    [](const auto& param_info) { return param_info.param.name; });

// ---- ApplyConfiguration.

TEST(ApplyConfiguration, WritesTheBranchOnlyInOSSMode) {
  for (const auto& [mode, written] : std::vector<std::pair<std::string, bool>>{
           {"oss", true}, {"saas", false}, {"saas-shared", false}}) {
    Value tree = Value::Mapping();
    ChartConfiguration c;
    c.DeploymentMode = DeploymentMode{mode};
    c.Branch = "feature";
    ASSERT_TRUE(kModifier.ApplyConfiguration(tree, c));
    EXPECT_EQ(TextAt(tree, "deployment.oss.repository.branch"), written ? "feature" : "<missing>") << mode;
  }
  Value tree = Value::Mapping();
  // Without a mode the branch is dropped, and not even an empty deployment section is created.
  ChartConfiguration no_mode;
  no_mode.Branch = "feature";
  ASSERT_TRUE(kModifier.ApplyConfiguration(tree, no_mode));
  EXPECT_EQ(tree, Value::Mapping());
}

TEST(ApplyConfiguration, RejectsAnUnknownModeAfterCreatingTheDeploymentSection) {
  Value tree = Value::Mapping();
  ChartConfiguration c;
  c.DeploymentMode = DeploymentMode{"oss-tenant"};
  auto st = kModifier.ApplyConfiguration(tree, c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to apply deployment mode: unknown deployment mode: oss-tenant");
  // A refused mode does not undo what was done before it: the deployment section already exists,
  // so a caller must not take the tree as unchanged after an error.
  ASSERT_NE(tree.Find("deployment"), nullptr);
  EXPECT_TRUE(tree.Find("deployment")->IsMapping());
}

TEST(ApplyConfiguration, WritesTheSaaSAnswersWithEmptyTexts) {
  // The stored password is there to be overwritten: an empty answer replaces it and does not mean
  // keep.
  Value tree = Parse("deployment: {saas: {repository: {password: old}}}");
  ChartConfiguration c;
  c.DeploymentMode = DeploymentMode{"saas"};
  c.SaaSConfig = SaaSConfig{"", "cfg", "main", "main"};
  c.DockerRegistry = DockerRegistryConfig{"gh", "", "e@x.io"};
  ASSERT_TRUE(kModifier.ApplyConfiguration(tree, c));
  EXPECT_EQ(TextAt(tree, "deployment.saas.repository.password"), "");
  EXPECT_EQ(TextAt(tree, "deployment.saas.config.password"), "cfg");
  EXPECT_EQ(TextAt(tree, "deployment.oss.enabled"), "<false>");
  EXPECT_EQ(TextAt(tree, "registry.ghcr.password"), "");
}

TEST(ApplyConfiguration, ConsultsNothingElse) {
  Value tree = Parse("keep: 1");
  ChartConfiguration c;
  // ModifiedSections, IngressConfig and the temporary path are ignored. Ingress is written by its
  // own step, so naming it here has no effect on the tree.
  c.ModifiedSections = {"deployment", "ingress"};
  c.IngressConfig = IngressConfig{IngressType::kNgrok, NgrokConfig{}};
  c.TempHelmValuesPath = "x";
  ASSERT_TRUE(kModifier.ApplyConfiguration(tree, c));
  EXPECT_EQ(tree, Parse("keep: 1"));
}

TEST(ApplyConfiguration, RefusesAnAbsentTree) {
  // A default Value is absent, not an empty mapping. It is refused rather than filled in, so a
  // caller starting from nothing must pass Value::Mapping().
  Value tree;
  ChartConfiguration c;
  c.DeploymentMode = DeploymentMode{"oss"};
  auto st = kModifier.ApplyConfiguration(tree, c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "values map is nil");
}

// ---- Loading and writing files.

class ValuesFiles : public InTempDir {};

TEST_F(ValuesFiles, LoadFailsWithTheCauseAndChangesNothing) {
  struct Case {
    std::string content;
    std::string message_start;
  };
  for (const Case& c : std::vector<Case>{
           {"a: [1\n", "failed to parse helm values YAML: helm-values.yaml: yaml-cpp: error at line"},
           {"- a\n- b\n",
            "failed to parse helm values YAML: helm-values.yaml: the top level is a sequence, not a mapping"},
           {"just text\n", "failed to parse helm values YAML: helm-values.yaml: the top level is a scalar, not a mapping"},
           {"a: 1\na: 2\n",
            "failed to parse helm values YAML: helm-values.yaml: line 1, column 1: mapping has a duplicate key"},
       }) {
    WriteFile("helm-values.yaml", c.content);
    auto loaded = kModifier.LoadOrCreateBaseValues();
    ASSERT_FALSE(loaded) << c.content;
    // Searching backwards from position 0 tests for a prefix, which leaves the rest of the
    // parser's message open.
    EXPECT_EQ(loaded.error().message().rfind(c.message_start, 0), 0u) << loaded.error().message();
    EXPECT_EQ(ReadFile("helm-values.yaml"), c.content);
    EXPECT_FALSE(fs::exists("helm-values-tmp.yaml"));
  }
}

TEST_F(ValuesFiles, LoadReportsAMissingOrUnreadableFile) {
  auto missing = kModifier.LoadExistingValues("nope.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "helm values file not found at nope.yaml");

  // A directory exists but cannot be read as a file, so it must not be reported as missing.
  fs::create_directory("dir.yaml");
  auto unreadable = kModifier.LoadExistingValues("dir.yaml");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "failed to read helm values file: read dir.yaml: is a directory");
}

// Values files from anywhere: whatever the file is, loading ends at once
// with a message naming it.
TEST_F(ValuesFiles, HostileFilesAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void()> make;  // makes helm-values.yaml
    std::string message;
  };
  const auto content = [](std::string text) { return [text] { WriteFile("helm-values.yaml", text); }; };
  std::string chain = "a0: &a0 {x: 1, y: 1}\n";
  for (int i = 1; i <= 30; ++i) chain += fmt::format("a{0}: &a{0} {{x: *a{1}, y: *a{1}}}\n", i, i - 1);
  const std::string kRead = "failed to read helm values file: read helm-values.yaml: ";
  const std::string kParse = "failed to parse helm values YAML: helm-values.yaml: ";
  // In the first row the brackets start at column 4, so column 260 is the 257th bracket, the first
  // one past 256 levels.
  for (const Case& c : std::vector<Case>{
           {"deep flow", content("a: " + std::string(300, '[') + std::string(300, ']') + "\n"),
            kParse + "line 1, column 260: nesting deeper than 256 levels"},
           {"alias chain", content(chain), kParse + "line 17, column 24: the document holds more than 1000000 values once aliases are expanded"},
           {"oversized",
            [] {
              // The file must exist before resize_file, which then extends it to one byte past the
              // limit without writing out 16 MiB.
              WriteFile("helm-values.yaml", "");
              fs::resize_file("helm-values.yaml", shared::files::kMaxFileBytes + 1);
            },
            kRead + "larger than 16 MiB"},
           {"fifo", [] { ASSERT_EQ(::mkfifo("helm-values.yaml", 0600), 0); }, kRead + "not a regular file"},
           {"endless device", [] { fs::create_symlink("/dev/zero", "helm-values.yaml"); },
            kRead + "not a regular file"},
       }) {
    SCOPED_TRACE(c.name);
    // Reading a FIFO that has no writer would block, and /dev/zero has no end, so both must be
    // refused by file type and not by reading them.
    c.make();
    auto loaded = kModifier.LoadOrCreateBaseValues();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), c.message);
    // Clears the way for the next row: mkfifo and create_symlink fail when the name is taken. For
    // the symlink only the link goes, not its target.
    fs::remove("helm-values.yaml");
  }
}

TEST_F(ValuesFiles, EmptyDocumentsGiveAnEmptyTree) {
  for (const std::string content : {"", "# nothing\n", "---\n", "~\n", "null\n"}) {
    WriteFile("v.yaml", content);
    auto loaded = kModifier.LoadExistingValues("v.yaml");
    ASSERT_TRUE(loaded) << content;
    // The result is an empty mapping and not an absent tree, so ApplyConfiguration accepts it.
    EXPECT_EQ(*loaded, Value::Mapping()) << content;
  }
}

TEST_F(ValuesFiles, NoBaseFileGivesAnEmptyTree) {
  // Having no base file is a normal start here, whereas LoadExistingValues reports a missing file
  // as an error.
  auto loaded = kModifier.LoadOrCreateBaseValues();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, Value::Mapping());
}

TEST_F(ValuesFiles, TemporaryFileIsPrivateAndKeepsUnknownKeys) {
  WriteFile("helm-values.yaml",
            "# comment\nzzz: {custom: [1, \"two\", {three: 3.0}], flag: yes, when: 2024-01-01}\n"
            "deployment:\n  oss: {enabled: false, extra: ~}\n");
  // Readable by all on purpose, so that the 0600 below cannot have been copied from the base file.
  fs::permissions("helm-values.yaml", fs::perms(0644));
  auto tree = kModifier.LoadOrCreateBaseValues();
  ASSERT_TRUE(tree);
  ChartConfiguration c;
  c.DeploymentMode = DeploymentMode{"oss"};
  ASSERT_TRUE(kModifier.ApplyConfiguration(*tree, c));
  auto path = kModifier.CreateTemporaryValuesFile(*tree);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, "helm-values-tmp.yaml");

  struct stat st {};
  ASSERT_EQ(::stat("helm-values-tmp.yaml", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Keys come out sorted, so deployment precedes zzz although the input has it last. The comment
  // goes, ~ becomes null and "two" loses its needless quotes, while plain scalars keep their
  // spelling: 3.0, yes and 2024-01-01 are not rewritten.
  EXPECT_EQ(ReadFile("helm-values-tmp.yaml"),
            "deployment:\n"
            "    oss:\n"
            "        enabled: true\n"
            "        extra: null\n"
            "    saas:\n"
            "        enabled: false\n"
            "zzz:\n"
            "    custom:\n"
            "        - 1\n"
            "        - two\n"
            "        - three: 3.0\n"
            "    flag: yes\n"
            "    when: 2024-01-01\n");
  // Nothing else was left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(ValuesFiles, WriteReplacesAnExistingFileAndFailsCleanly) {
  WriteFile("out.yaml", "old: 1\n");
  fs::permissions("out.yaml", fs::perms(0644));
  ASSERT_TRUE(kModifier.WriteValues(Parse("new: 2"), "out.yaml"));
  EXPECT_EQ(ReadFile("out.yaml"), "new: 2\n");
  struct stat st {};
  ASSERT_EQ(::stat("out.yaml", &st), 0);
  // The old mode 0644 does not survive, so overwriting a readable file still gives a private one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto st_missing_dir = kModifier.WriteValues(Parse("a: 1"), "missing/out.yaml");
  ASSERT_FALSE(st_missing_dir);
  EXPECT_EQ(st_missing_dir.error().message().rfind("failed to write updated helm values file: open missing/out.yaml", 0),
            0u)
      << st_missing_dir.error().message();

  // A directory of that name makes the final rename fail, after the content has been written under
  // another name.
  fs::create_directory("helm-values-tmp.yaml");
  auto temp = kModifier.CreateTemporaryValuesFile(Parse("a: 1"));
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error().message(),
            "failed to create temporary values file: failed to write updated helm values file: rename "
            "helm-values-tmp.yaml: is a directory");
  // The two entries are out.yaml and the directory made above, so the failed writes left no
  // partial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST(RepositoryURL, SaaSSharedHasItsOwnCharts) {
  EXPECT_EQ(GetRepositoryURL(DeploymentMode{"oss"}), kOSSTenantChartsRepository);
  EXPECT_EQ(GetRepositoryURL(DeploymentMode{"saas"}), kOSSTenantChartsRepository);
  EXPECT_EQ(GetRepositoryURL(DeploymentMode{"saas-shared"}), kSaaSSharedChartsRepository);
  // An unknown mode is not an error here: it falls back to the charts that oss and saas use,
  // whereas ApplyConfiguration rejects it.
  EXPECT_EQ(GetRepositoryURL(DeploymentMode{"other"}), kOSSTenantChartsRepository);
  EXPECT_EQ(kOSSTenantChartsRepository.rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace nimbrel::config
