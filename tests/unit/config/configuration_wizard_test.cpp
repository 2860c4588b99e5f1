/*
 * Drives the Helm values wizard from start to finish with scripted answers and checks the
 * questions asked, the values returned and the file written. Answers are consumed in the order the
 * wizard asks, so each script is a path through its menus and must change whenever a question is
 * added, removed or moved. helm-values.yaml is the optional input and helm-values-tmp.yaml the
 * result, both in the current directory. One table covers successful paths by mode and
 * configuration, a second makes a chosen question fail, and single tests cover list order,
 * masking, file errors and Ctrl+C.
 */
#include "config/configuration_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/error/outcome.h"
#include "wizard_test_support.h"

namespace nimbrel::config {
namespace {

namespace fs = std::filesystem;
using shared::Error;
using testing::Enter;
using testing::Failing;
using testing::Parse;
using testing::Pick;
using testing::TextAt;
using testing::Type;

// Each part serves a check: `custom` mixes a number, a bare yes and a quoted string to show that
// unknown keys survive with their types; the two branches differ so that a mix-up between oss and
// saas shows; docker is filled in while ghcr is absent, so a ghcr entry in the result must come
// from the run.
const char kBaseFile[] =
    "# the user's file\n"
    "custom:\n  keep: [1, yes, \"x\"]\n"
    "deployment:\n  oss:\n    repository: {branch: develop}\n  saas:\n    repository: {branch: saas-rel}\n"
    "registry:\n  docker: {username: dockeruser, password: dockerpw, email: d@example.com}\n";

// ---- One run per row of the wizard's table: mode x configuration.

struct PathCase {
  // Also becomes the test's name suffix, so it must be unique in the table and contain only
  // letters, digits and underscores.
  std::string name;
  // False means the wizard finds no helm-values.yaml and has to start from its built-in defaults.
  bool with_base_file;
  std::vector<testing::Answer> answers;  // after nothing: the full run
  // Pairs of a dotted path and the text TextAt() returns for it. Plain booleans appear as "<true>"
  // and "<false>", and "<missing>" asserts that the key is absent, so a row can also state what
  // must not be written.
  std::vector<std::pair<std::string, std::string>> expected;
  // Compared as a whole, so order and repeats count: a section that is changed twice is listed
  // twice.
  std::vector<std::string> modified_sections;
};

class WizardPaths : public testing::WizardTest, public ::testing::WithParamInterface<PathCase> {};

// The same checks run for each row: the returned paths, the changed sections, the file's content,
// the untouched input and the absence of secrets on screen.
TEST_P(WizardPaths, AskWhatTheTableSaysAndWriteItsKeys) {
  const PathCase& c = GetParam();
  // Must come before the wizard runs, because the wizard looks for this name in the current
  // directory.
  if (c.with_base_file) WriteFile("helm-values.yaml", kBaseFile);
  Script(c.answers);

  auto result = NewConfigurationWizard().ConfigureHelmValues();
  // The result is dereferenced from here on, so a failed run has to stop the test here and print
  // its cause.
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->BaseHelmValuesPath, "helm-values.yaml");
  EXPECT_EQ(result->TempHelmValuesPath, "helm-values-tmp.yaml");
  EXPECT_EQ(result->ModifiedSections, c.modified_sections);

  Value written = TempFile();
  // Compares the file on disk with the values held in memory, so something lost or retyped while
  // writing shows up even when no expected path covers it.
  EXPECT_EQ(written, result->ExistingValues);
  for (const auto& [path, value] : c.expected) EXPECT_EQ(TextAt(written, path), value) << path;
  if (c.with_base_file) {
    // Byte for byte, including the comment line that a rewrite through the YAML tree would lose.
    EXPECT_EQ(ReadFile("helm-values.yaml"), kBaseFile) << "the user's file is never changed";
    EXPECT_EQ(*written.Find("custom"), *Parse(kBaseFile).Find("custom"));
  }
  // Secrets typed in the run never reach the screen.
  for (const std::string secret : {"tok-repo", "tok-config", "ghp-secret", "ngrok-key", "ngrok-token", "dpw"}) {
    // The list holds secrets from several rows and is checked in full for each one; a row that
    // never types a given secret passes that entry trivially.
    EXPECT_EQ(Output().find(secret), std::string::npos) << secret;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WizardPaths,
    ::testing::Values(
        PathCase{"oss_default",
                 true,
                 {Pick(0), Pick(0)},
                 {{"deployment.oss.enabled", "<true>"},
                  {"deployment.saas.enabled", "<false>"},
                  {"deployment.oss.repository.branch", "develop"},
                  {"registry.docker.password", "dockerpw"},
                  {"registry.ghcr", "<missing>"},
                  {"deployment.oss.ingress", "<missing>"}},
                 {"deployment"}},
        PathCase{"saas_default",
                 true,
                 {Pick(1), Pick(0), Type("tok-repo"), Type("tok-config"), Pick("Configure GHCR credentials"),
                  Type("ghuser"), Type("ghp-secret"), Enter()},
                 {{"deployment.oss.enabled", "<false>"},
                  {"deployment.saas.enabled", "<true>"},
                  {"deployment.saas.repository.password", "tok-repo"},
                  {"deployment.saas.repository.branch", "saas-rel"},
                  {"deployment.saas.config.password", "tok-config"},
                  {"deployment.oss.repository.branch", "develop"},
                  {"registry.ghcr.username", "ghuser"},
                  {"registry.ghcr.password", "ghp-secret"},
                  {"registry.ghcr.email", "someone@example.com"},
                  {"registry.docker.username", "dockeruser"}},
                 {"deployment", "saas", "docker"}},
        PathCase{"saas_shared_default_without_file",
                 false,
                 {Pick(2), Pick(0), Type("tok-repo"), Type("tok-config"), Pick(0), Enter(), Type("ghp-secret"),
                  Type("me@example.org")},
                 {{"deployment.saas.enabled", "<true>"},
                  {"deployment.saas.repository.branch", "main"},
                  {"deployment.oss.repository.branch", "main"},
                  {"registry.ghcr.username", "default"},
                  {"registry.ghcr.email", "me@example.org"},
                  {"registry.docker", "<missing>"}},
                 {"deployment", "saas", "docker"}},
        PathCase{"oss_interactive",
                 true,
                 {Pick(0), Pick(1), Pick("Specify custom branch"), Type("  feature/x  "),
                  Pick("Input custom Docker credentials"), Type("newuser"), Type("dpw"), Enter(),
                  Pick("Use ngrok for External visibility"), Type("demo.ngrok.app"), Type("ngrok-key"),
                  Type("ngrok-token"), Pick("Restrict IPs (recommended)"), Type("10.0.0.0/8"), Type("not-an-ip"),
                  Enter()},
                 {{"deployment.oss.enabled", "<true>"},
                  {"deployment.oss.repository.branch", "feature/x"},
                  {"registry.docker.username", "newuser"},
                  {"registry.docker.password", "dpw"},
                  {"registry.docker.email", "d@example.com"},
                  {"deployment.oss.ingress.ngrok.enabled", "<true>"},
                  {"deployment.oss.ingress.ngrok.url", "demo.ngrok.app"},
                  {"deployment.oss.ingress.ngrok.credentials.apiKey", "ngrok-key"},
                  {"deployment.oss.ingress.ngrok.credentials.authtoken", "ngrok-token"},
                  {"deployment.oss.ingress.localhost.enabled", "<false>"}},
                 {"deployment", "branch", "docker", "ingress"}},
        PathCase{"saas_interactive",
                 true,
                 {Pick(1), Pick(1), Type("tok-repo"), Type("tok-config"), Pick(0), Type("ghuser"),
                  Type("ghp-secret"), Type("gh@example.com"), Pick(0), Pick("Specify custom branch"), Type("oss-b"),
                  Pick("No Docker credentials"), Pick("Use gcp for Cloud deployment"), Type("acme")},
                 {{"deployment.saas.enabled", "<true>"},
                  {"deployment.saas.repository.branch", "saas-rel"},
                  {"deployment.oss.repository.branch", "oss-b"},
                  {"deployment.saas.repository.password", "tok-repo"},
                  {"registry.ghcr.username", "ghuser"},
                  {"registry.docker.username", "dockeruser"},
                  {"deployment.saas.ingress.gcp.enabled", "<true>"},
                  {"deployment.saas.ingress.gcp.tenantID", "acme"},
                  {"deployment.saas.ingress.localhost.enabled", "<false>"}},
                 {"deployment", "saas", "docker", "ingress"}},
        PathCase{"saas_interactive_docker_replaces_ghcr",
                 false,
                 {Pick(1), Pick(1), Type("tok-repo"), Type("tok-config"), Pick(0), Type("ghuser"),
                  Type("ghp-secret"), Enter(), Pick(0), Pick(0), Pick("Input custom Docker credentials"),
                  Type("dockerhub"), Type("dpw"), Type("x@example.com"), Pick(0)},
                 {{"registry.ghcr.username", "dockerhub"},
                  {"registry.ghcr.password", "dpw"},
                  {"registry.docker", "<missing>"},
                  {"deployment.oss.ingress.localhost.enabled", "<true>"}},
                 {"deployment", "saas", "docker", "docker", "ingress"}}),
    [](const auto& param_info) { return param_info.param.name; });

// Same fixture under a separate name, because a suite declared with a parameter interface cannot
// hold plain TEST_F cases.
class Wizard : public testing::WizardTest {};

// Pins the exact bytes of the output, so a change in the writer's indentation, key order or
// quoting fails here first.
TEST_F(Wizard, DefaultOSSRunWritesTheFileReserialisedPlusTheModeFlags) {
  // Each oddity has a visible effect below: the comment disappears, `b` before `a` comes out
  // sorted, the inline mapping is expanded to four-space blocks, and "yes" keeps its quotes
  // because without them some YAML readers would take it for a boolean. The key deployment_like
  // must not be confused with deployment.
  WriteFile("helm-values.yaml", "b: 1 # comment\na:\n  deployment_like: {x: \"yes\"}\n");
  Script({Pick(0), Pick(0)});
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(ReadFile("helm-values-tmp.yaml"),
            "a:\n    deployment_like:\n        x: \"yes\"\n"
            "b: 1\n"
            "deployment:\n    oss:\n        enabled: true\n    saas:\n        enabled: false\n");
  // The complete list of questions: a default OSS run asks for the two modes and nothing else.
  EXPECT_EQ(prompter_->asked, (std::vector<std::string>{"select: Deployment Mode", "select: Configuration Mode"}));
  EXPECT_NE(Output().find("Using default configuration for oss deployment"), std::string::npos);
}

// The mode is passed in, so the first Pick(0) answers the configuration list. The two typed values
// after it are the repository and config tokens; the rest is the GHCR choice with its username,
// password and email.
TEST_F(Wizard, WithModeShowsOnlyTheConfigurationList) {
  Script({Pick(0), Type("a"), Type("b"), Pick(0), Enter(), Type("c"), Enter()});
  auto result = NewConfigurationWizard().ConfigureHelmValuesWithMode(DeploymentMode{"saas-shared"});
  ASSERT_TRUE(result) << result.error().message();
  // Guards the two index accesses below, which would be undefined on a shorter list.
  ASSERT_GE(prompter_->asked.size(), 2u);
  EXPECT_EQ(prompter_->asked[0], "select: Configuration Mode");
  EXPECT_EQ(prompter_->asked[1], "input: Read Contents token for SaaS repository");
  EXPECT_EQ(result->DeploymentMode, DeploymentMode{"saas-shared"});
}

// The script takes the interactive OSS path and picks the first entry each time after that: keep
// the branch, keep the Docker login, use localhost. That is enough to make each list appear once.
TEST_F(Wizard, OffersTheListsInTheirOrder) {
  Script({Pick(0), Pick(1), Pick(0), Pick(0), Pick(0)});
  ASSERT_TRUE(NewConfigurationWizard().ConfigureHelmValues());
  // Options are recorded under the label of their list. Their order matters beyond looks, because
  // scripts that use Pick with a number depend on it.
  EXPECT_EQ(prompter_->offered["Deployment Mode"],
            (std::vector<std::string>{"OSS Tenant deployment (Default self-hosted version)", "SaaS Tenant deployment",
                                      "SaaS Shared deployment"}));
  EXPECT_EQ(prompter_->offered["Configuration Mode"],
            (std::vector<std::string>{"Default configuration", "Interactive configuration"}));
  // These are the choices for an OSS deployment; the saas_interactive row above picks a gcp entry
  // that is absent here.
  EXPECT_EQ(prompter_->offered["Ingress type"],
            (std::vector<std::string>{"Use localhost for Local only visibility", "Use ngrok for External visibility"}));
  // No file: every default is the built-in one.
  EXPECT_NE(Output().find("OSS Repository Branch Configuration (current: main)"), std::string::npos);
  // The "current" value in each heading comes from the loaded values, so without a file it shows
  // the default that pressing Enter or keeping the entry would leave in place.
  EXPECT_NE(Output().find("Docker Registry Configuration (current: default)"), std::string::npos);
  EXPECT_NE(Output().find("Ingress Configuration (current: localhost)"), std::string::npos);
}

// The file already holds a repository token and a GHCR password, so a prefilled prompt would
// reveal that a value is stored or carry it over unnoticed. Both have to be typed again.
TEST_F(Wizard, SecretsAreMaskedAndNeverPrefilledFromTheFile) {
  WriteFile("helm-values.yaml",
            "deployment: {saas: {repository: {password: stored-token}}}\n"
            "registry: {ghcr: {username: gh, password: stored-ghcr, email: g@example.com}}\n");
  // Picked by its text, which includes the stored username: the option must have been built from
  // the file for this to match.
  Script({Pick(1), Pick(0), Type("t1"), Type("t2"), Pick("Keep existing GHCR credentials (gh)"), Type("new-ghcr")});
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_TRUE(result) << result.error().message();
  // Keeping the GHCR login skips the username and email questions but not the password, so the
  // inputs are the two tokens and that password.
  ASSERT_EQ(prompter_->inputs.size(), 3u);
  for (const auto& input : prompter_->inputs) {
    EXPECT_TRUE(input.masked) << input.label;
    EXPECT_EQ(input.default_value, "") << input.label;
  }
  EXPECT_EQ(prompter_->inputs[2].label, "GHCR Registry Password/Token (required)");
  Value written = TempFile();
  EXPECT_EQ(TextAt(written, "registry.ghcr.username"), "gh");
  // The typed password replaces stored-ghcr, while the username and email around it come from the
  // file unchanged.
  EXPECT_EQ(TextAt(written, "registry.ghcr.password"), "new-ghcr");
  EXPECT_EQ(TextAt(written, "registry.ghcr.email"), "g@example.com");
}

// ---- Failures: each ends the run with its wording, and no file is written.

struct FailureCase {
  std::string name;
  // The number of answers decides where the run breaks: they lead up to the question under test,
  // and the test itself appends the failing one.
  std::vector<testing::Answer> answers;  // the last one fails with "boom"
  // The whole message, with one prefix for each layer the error passes through, outermost first.
  std::string message;
};

// Separate from WizardPaths because its rows carry an error text in place of expected values.
class WizardFailures : public testing::WizardTest, public ::testing::WithParamInterface<FailureCase> {};

// A single shared object, so shared::is can look for this very error inside the wrapped result and
// not merely for matching text.
const Error kBoom("boom");

// Checks two independent things about a failure: the text a user reads and the original error that
// callers can still test for.
TEST_P(WizardFailures, WrapTheCauseAndWriteNothing) {
  const FailureCase& c = GetParam();
  // Copied because the parameter is const and the failing answer still has to be added at the end.
  std::vector<testing::Answer> answers = c.answers;
  answers.push_back(Failing(kBoom));
  Script(answers);
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), c.message);
  EXPECT_TRUE(shared::is(result.error(), kBoom)) << "the cause stays reachable";
  // A failure at any tested question, even the last one, must leave no partial values file behind.
  EXPECT_FALSE(fs::exists("helm-values-tmp.yaml"));
}

// Read a row by walking its answers. In ngrok_token: OSS, interactive, keep the branch, keep
// Docker, choose ngrok, then the domain "d" and API key "k"; the next question is the auth token,
// so that one fails, wrapped by the ngrok step and then by the ingress step. The first two rows
// show that errors from the mode lists are passed on without a prefix. The SaaS rows get an outer
// "SaaS configuration failed", except for gcp_prefix, where the failure belongs to the ingress
// step.
INSTANTIATE_TEST_SUITE_P(
    Chains, WizardFailures,
    ::testing::Values(
        FailureCase{"deployment_list", {}, "boom"},
        FailureCase{"configuration_list", {Pick(0)}, "boom"},
        FailureCase{"ghcr_list_interactive",
                    {Pick(1), Pick(1), Type("a"), Type("b")},
                    "SaaS configuration failed: GHCR credentials configuration failed: GHCR credentials choice "
                    "failed: boom"},
        FailureCase{"repository_token", {Pick(1), Pick(0)}, "SaaS configuration failed: repository password input failed: boom"},
        FailureCase{"config_token",
                    {Pick(2), Pick(0), Type("a")},
                    "SaaS configuration failed: config repository password input failed: boom"},
        FailureCase{"ghcr_password",
                    {Pick(1), Pick(0), Type("a"), Type("b"), Pick(0), Type("u")},
                    "SaaS configuration failed: GHCR credentials configuration failed: GHCR password input failed: boom"},
        FailureCase{"saas_branch_list",
                    {Pick(1), Pick(1), Type("a"), Type("b"), Pick(0), Type("u"), Type("p"), Enter()},
                    "SaaS configuration failed: SaaS branch configuration failed: SaaS branch choice failed: boom"},
        FailureCase{"oss_branch_for_saas_input",
                    {Pick(1), Pick(1), Type("a"), Type("b"), Pick(0), Type("u"), Type("p"), Enter(), Pick(0), Pick(1)},
                    "SaaS configuration failed: OSS branch configuration failed: OSS branch input failed: boom"},
        FailureCase{"branch_list", {Pick(0), Pick(1)}, "branch configuration failed: branch choice failed: boom"},
        FailureCase{"branch_input", {Pick(0), Pick(1), Pick(1)}, "branch configuration failed: branch input failed: boom"},
        FailureCase{"docker_list", {Pick(0), Pick(1), Pick(0)}, "docker registry configuration failed: docker choice failed: boom"},
        FailureCase{"docker_password",
                    {Pick(0), Pick(1), Pick(0), Pick(1), Type("u")},
                    "docker registry configuration failed: docker password input failed: boom"},
        FailureCase{"ingress_list", {Pick(0), Pick(1), Pick(0), Pick(0)}, "ingress configuration failed: ingress choice failed: boom"},
        FailureCase{"ngrok_token",
                    {Pick(0), Pick(1), Pick(0), Pick(0), Pick(1), Type("d"), Type("k")},
                    "ingress configuration failed: ngrok configuration failed: auth token input failed: boom"},
        FailureCase{"allowlist_address",
                    {Pick(0), Pick(1), Pick(0), Pick(0), Pick(1), Type("d"), Type("k"), Type("t"), Pick(1), Type("1.1.1.1/32")},
                    "ingress configuration failed: ngrok configuration failed: IP input failed: boom"},
        FailureCase{"gcp_prefix",
                    {Pick(2), Pick(1), Type("a"), Type("b"), Pick(0), Type("u"), Type("p"), Enter(), Pick(0), Pick(0), Pick(0), Pick(1)},
                    "ingress configuration failed: failed to apply GCP configuration: domain prefix input failed: boom"}),
    [](const auto& param_info) { return param_info.param.name; });

// The file is valid YAML, but its top level is a list, so there is no mapping to merge settings
// into. The run must refuse it and not replace it with defaults.
TEST_F(Wizard, ReportsABadBaseFileAndLeavesIt) {
  WriteFile("helm-values.yaml", "- not\n- a mapping\n");
  Script({Pick(0), Pick(0)});
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_FALSE(result);
  // The message names the file and the kind of node found, so a user can tell what to correct.
  EXPECT_EQ(result.error().message(),
            "failed to load base values: failed to parse helm values YAML: helm-values.yaml: the top level is a sequence, "
            "not a mapping");
  // The rejected input stays exactly as it was, and no output is produced from it.
  EXPECT_EQ(ReadFile("helm-values.yaml"), "- not\n- a mapping\n");
  EXPECT_FALSE(fs::exists("helm-values-tmp.yaml"));
}

TEST_F(Wizard, NamesTheTemporaryFilePhraseTwiceWhenWritingFails) {
  // A directory under the output's name makes the final rename fail on any account, whereas a
  // permission-based setup would not stop a test run as root.
  fs::create_directory("helm-values-tmp.yaml");
  Script({Pick(0), Pick(0)});
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_FALSE(result);
  // The repeated phrase is expected, not a typing slip: two layers add the same prefix. Removing
  // one of them changes text that this test fixes.
  EXPECT_EQ(result.error().message(),
            "failed to create temporary values file: failed to create temporary values file: failed to write updated "
            "helm values file: rename helm-values-tmp.yaml: is a directory");
}

TEST_F(Wizard, CtrlCInATextInputEndsTheCommandSilentlyWithNoFile) {
  // The picks lead to the custom branch input of an interactive OSS run, and the interrupt arrives
  // there in place of an answer.
  Script({Pick(0), Pick(1), Pick(1), Failing(shared::Interrupted("^C"))});
  auto result = NewConfigurationWizard().ConfigureHelmValues();
  ASSERT_FALSE(result);
  // The interrupt still counts as a failure for scripts, so the exit code is 1 and not 0.
  EXPECT_EQ(shared::ReportedExitCode(result.error()), 1);
  // Must hold on the error as returned by the wizard, so no step on the way out may swap it for
  // one that no longer counts as an interrupt.
  EXPECT_TRUE(shared::IsInterrupted(result.error()));
  // Silent means that the wizard prints no notice of its own about the cancellation.
  EXPECT_EQ(output_.text().find("cancelled"), std::string::npos);
  EXPECT_FALSE(fs::exists("helm-values-tmp.yaml"));
}

}  // namespace
}  // namespace nimbrel::config
