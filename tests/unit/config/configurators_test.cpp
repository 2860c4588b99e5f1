// The wizard's steps one by one: branch, Docker, GHCR, ingress and SaaS.

#include <gtest/gtest.h>

#include "config/configuration_wizard.h"
#include "wizard_test_support.h"

namespace nimbrel::config {
namespace {

using testing::Enter;
using testing::Parse;
using testing::Pick;
using testing::TextAt;
using testing::Type;

// Each configurator built directly here gets this modifier. It is const, so one test cannot affect
// another through it; the state of a case lives in its own ChartConfiguration.
auto kSharedModifier = std::make_shared<const HelmValuesModifier>();

// An empty `yaml` gives an empty mapping, not an absent tree. The ingress step refuses an absent
// one, so the test for that builds its configuration by hand. Without `mode`, DeploymentMode stays
// unset.
ChartConfiguration Configuration(const std::string& yaml, std::optional<std::string> mode = std::nullopt) {
  ChartConfiguration c;
  c.ExistingValues = yaml.empty() ? Value::Mapping() : Parse(yaml);
  if (mode) c.DeploymentMode = DeploymentMode{*mode};
  return c;
}

class Steps : public testing::WizardTest {
 protected:
  // The SaaS steps run inside the wizard: "helm-values.yaml" holds `yaml`,
  // and the answers start after the configuration-mode list.
  shared::Result<ChartConfiguration> RunSaaS(const std::string& yaml, bool interactive,
                                             std::vector<testing::Answer> answers) {
    // With an empty `yaml` nothing is written, and a file left by an earlier run in the same test
    // would be loaded. Looping tests pass "{}" instead: otherwise the second row of
    // SaaSDefaultsKeepTheStoredBranches would still see branch s1.
    if (!yaml.empty()) WriteFile("helm-values.yaml", yaml);
    answers.insert(answers.begin(), Pick(interactive ? 1 : 0));
    Script(std::move(answers));
    return NewConfigurationWizard().ConfigureHelmValuesWithMode(DeploymentMode{"saas"});
  }
};

// The SaaS tokens asked before the GHCR step.
const std::vector<testing::Answer> kTokens = {Type("t1"), Type("t2")};

// `first` is taken by value, so the answers are appended to a copy and kTokens can serve the next
// case.
std::vector<testing::Answer> Answers(std::vector<testing::Answer> first, const std::vector<testing::Answer>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// ---- Branch.

TEST_F(Steps, BranchStepDoesNothingInSaaSModes) {
  for (const std::string mode : {"saas", "saas-shared"}) {
    Script({});
    auto c = Configuration("", mode);
    ASSERT_TRUE(NewBranchConfigurator(kSharedModifier).Configure(c));
    EXPECT_TRUE(prompter_->asked.empty());
    EXPECT_EQ(Output(), "");
  }
}

TEST_F(Steps, BranchStepRecordsOnlyAChange) {
  struct Case {
    std::string yaml;
    std::vector<testing::Answer> answers;
    std::optional<std::string> branch;
  };
  // With no file content the current branch is main. Keeping it, pressing Enter, or typing " main
  // ", which trims to main, all leave Branch unset; dev differs and is recorded.
  for (const Case& k : std::vector<Case>{
           {"", {Pick("Keep 'main' branch")}, std::nullopt},
           {"", {Pick("Specify custom branch"), Enter()}, std::nullopt},
           {"", {Pick("Specify custom branch"), Type(" main ")}, std::nullopt},
           {"", {Pick("Specify custom branch"), Type("dev")}, "dev"},
           // The choice goes by position: "custom" in the current branch is just a name.
           {"deployment: {oss: {repository: {branch: my-custom}}}", {Pick("Keep 'my-custom' branch")}, std::nullopt},
       }) {
    Script(k.answers);
    auto c = Configuration(k.yaml, "oss");
    ASSERT_TRUE(NewBranchConfigurator(kSharedModifier).Configure(c));
    EXPECT_EQ(c.Branch, k.branch);
    EXPECT_EQ(c.ModifiedSections.size(), k.branch ? 1u : 0u);
  }
}

// ---- Docker.

TEST_F(Steps, DockerStepRecordsOnlyChangedCredentials) {
  const std::string stored = "registry: {docker: {username: u, password: p, email: e@x.io}}";
  struct Case {
    std::string yaml;
    std::vector<testing::Answer> answers;
    std::optional<DockerRegistryConfig> expected;
  };
  for (const Case& k : std::vector<Case>{
           {stored, {Pick("No Docker credentials")}, std::nullopt},
           {"", {Pick(1), Enter(), Enter(), Enter()}, std::nullopt},  // default, ****, placeholder
           {stored, {Pick(1), Enter(), Enter(), Enter()}, std::nullopt},
           {stored, {Pick(1), Enter(), Type("p2"), Enter()}, DockerRegistryConfig{"u", "p2", "e@x.io"}},
           {"", {Pick(1), Type(" me "), Enter(), Enter()}, DockerRegistryConfig{"me", "****", "someone@example.com"}},
       }) {
    // Script has to start a fresh record of prompts: four of the five rows ask for three inputs,
    // yet the check after the loop expects three, not twelve.
    Script(k.answers);
    auto c = Configuration(k.yaml, "oss");
    ASSERT_TRUE(NewDockerConfigurator(kSharedModifier).Configure(c));
    EXPECT_EQ(c.DockerRegistry, k.expected);
  }
  // The password is typed behind the mask, prefilled with what the file holds.
  ASSERT_EQ(prompter_->inputs.size(), 3u);
  // These are the prompts of the last row: username, password, email. Its file is empty, so the
  // password default is the placeholder.
  EXPECT_TRUE(prompter_->inputs[1].masked);
  EXPECT_FALSE(prompter_->inputs[0].masked);
  EXPECT_EQ(prompter_->inputs[1].default_value, "****");
}

// ---- GHCR.

TEST_F(Steps, GHCRStepOffersToKeepOnlyRealCredentials) {
  struct Case {
    std::string yaml;
    std::vector<std::string> offered;
  };
  // An entry to keep appears only when the stored username is non-empty text other than default. A
  // bare 42 is a YAML number, not text, so it counts as no username.
  for (const Case& k : std::vector<Case>{
           {"", {"Configure GHCR credentials"}},
           {"registry: {ghcr: {username: default}}", {"Configure GHCR credentials"}},
           {"registry: {ghcr: {username: ''}}", {"Configure GHCR credentials"}},
           {"registry: {ghcr: {username: 42}}", {"Configure GHCR credentials"}},
           {"registry: {ghcr: {username: bob}}", {"Keep existing GHCR credentials (bob)", "Update GHCR credentials"}},
       }) {
    std::vector<testing::Answer> ghcr;
    // The number of entries tells which dialogue follows. With two, entry 0 means keep; with one,
    // entry 0 means configure, which asks for username, token and email.
    if (k.offered.size() == 2) {
      ghcr = {Pick(0), Type("pw")};  // keep: only the token is asked
    } else {
      ghcr = {Pick(0), Enter(), Type("pw"), Enter()};
    }
    auto c = RunSaaS(k.yaml.empty() ? "{}" : k.yaml, false, Answers(kTokens, ghcr));
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(prompter_->offered["GHCR credentials"], k.offered) << k.yaml;
    ASSERT_TRUE(c->DockerRegistry);
    EXPECT_EQ(c->DockerRegistry->Password, "pw");
  }
}

TEST_F(Steps, GHCRUpdatePrefillsNameAndEmailButNeverTheToken) {
  auto c = RunSaaS("registry: {ghcr: {username: bob, password: old, email: b@x.io}}", false,
                   Answers(kTokens, {Pick("Update GHCR credentials"), Enter(), Type("tok"), Enter()}));
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->DockerRegistry, (DockerRegistryConfig{"bob", "tok", "b@x.io"}));
  // The two SaaS tokens are inputs 0 and 1, so the GHCR username, token and email are 2, 3 and 4.
  // Index 3 below depends on that order.
  ASSERT_EQ(prompter_->inputs.size(), 5u);
  EXPECT_EQ(prompter_->inputs[3].label, "GHCR Registry Password/Token");
  EXPECT_TRUE(prompter_->inputs[3].masked);
  // The file stores the password old, but the prompt's default stays empty, so the stored token is
  // not offered.
  EXPECT_EQ(prompter_->inputs[3].default_value, "");
}

// ---- Ingress.

TEST_F(Steps, IngressOffersNgrokInOSSAndGCPInSaaS) {
  // An unset mode must offer the same list as oss. Only the second entry depends on the mode.
  for (const auto& [mode, second] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"oss", "Use ngrok for External visibility"},
           {std::nullopt, "Use ngrok for External visibility"},
           {"saas", "Use gcp for Cloud deployment"},
           {"saas-shared", "Use gcp for Cloud deployment"}}) {
    Script({Pick(0)});
    auto c = Configuration("", mode);
    ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
    EXPECT_EQ(prompter_->offered["Ingress type"],
              (std::vector<std::string>{"Use localhost for Local only visibility", second}));
    ASSERT_TRUE(c.IngressConfig);
    EXPECT_EQ(c.IngressConfig->Type, IngressType::kLocalhost);
    // Ingress is recorded even when the pick equals the current setting, here localhost for an
    // empty file. The branch and Docker steps record only changes.
    EXPECT_EQ(c.ModifiedSections, std::vector<std::string>{"ingress"});
  }
}

// Each section carries keys beyond its flag, so the tests can tell a section that was replaced
// from one that only had `enabled` switched.
const char kNgrokFile[] =
    "deployment:\n  oss:\n    ingress:\n      ngrok:\n        enabled: true\n        url: old.ngrok.app\n"
    "        credentials: {apiKey: old-key, authtoken: old-token}\n        extra: kept-until-replaced\n"
    "      gcp: {enabled: true, tenantID: t}\n      localhost: {enabled: false, other: 1}\n";

TEST_F(Steps, NgrokPrefillsStoredSettingsBehindMasks) {
  Script({Pick(1), Enter(), Enter(), Enter(), Pick("Allow all IPs")});
  auto c = Configuration(kNgrokFile, "oss");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  ASSERT_EQ(prompter_->inputs.size(), 3u);
  EXPECT_EQ(prompter_->inputs[0].label, "Create a New Domain at https://dashboard.ngrok.com/domains");
  EXPECT_EQ(prompter_->inputs[0].default_value, "old.ngrok.app");
  EXPECT_FALSE(prompter_->inputs[0].masked);
  EXPECT_EQ(prompter_->inputs[1].default_value, "old-key");
  EXPECT_TRUE(prompter_->inputs[1].masked);
  EXPECT_EQ(prompter_->inputs[2].default_value, "old-token");
  EXPECT_TRUE(prompter_->inputs[2].masked);
  EXPECT_NE(Output().find("Ingress Configuration (current: ngrok)"), std::string::npos);
  EXPECT_NE(Output().find("https://dashboard.ngrok.com/signup"), std::string::npos);
  EXPECT_EQ(Output().find("old-key"), std::string::npos);
  EXPECT_EQ(Output().find("old-token"), std::string::npos);

  // The step writes its choice into ExistingValues itself. ApplyConfiguration does not look at
  // IngressConfig, so it would not bring the choice into the tree.
  const Value& tree = c.ExistingValues;
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.credentials.apiKey"), "old-key");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.extra"), "<missing>");  // whole section replaced
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.allowedIPs"), "<missing>");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.gcp.enabled"), "<false>");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.gcp.tenantID"), "t");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.localhost.enabled"), "<false>");
  // The localhost section is written afresh even though it was not chosen, which drops `other`.
  // The gcp section is only switched off and so keeps tenantID.
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.localhost.other"), "<missing>");
}

TEST_F(Steps, AllowListKeepsAddressesAsTypedInOrder) {
  // Three inputs fill in ngrok, then addresses are read until an empty one. " bogus " loses its
  // spaces and is otherwise kept, so the list has three entries.
  Script({Pick(1), Type("d"), Type("k"), Type("t"), Pick("Restrict IPs (recommended)"), Type("10.0.0.0/8"),
          Type(" bogus "), Type("::1/128"), Enter()});
  auto c = Configuration("", "oss");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  ASSERT_TRUE(c.IngressConfig && c.IngressConfig->Ngrok);
  EXPECT_TRUE(c.IngressConfig->Ngrok->UseAllowedIPs);
  EXPECT_EQ(c.IngressConfig->Ngrok->AllowedIPs, (std::vector<std::string>{"10.0.0.0/8", "bogus", "::1/128"}));
  const Value* list = FindPath(c.ExistingValues, {"deployment", "oss", "ingress", "ngrok", "allowedIPs"});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items().size(), 3u);
  EXPECT_EQ(list->items()[2].scalar(), "::1/128");
  // Inputs 0 to 2 are the domain, key and token, so address #1 is input 3 and #3 is input 5.
  EXPECT_EQ(prompter_->inputs[3].label, "IP in CIDR #1");
  EXPECT_EQ(prompter_->inputs[5].label, "IP in CIDR #3");
  EXPECT_NE(Output().find("✓ Configured 3 allowed IP(s)"), std::string::npos);
}

TEST_F(Steps, RestrictingWithoutAddressesAllowsAll) {
  Script({Pick(1), Type("d"), Type("k"), Type("t"), Pick(1), Enter()});
  auto c = Configuration("", "oss");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  // Choosing to restrict but ending the list at once turns the flag back to false and writes no
  // allowedIPs key, rather than an empty list.
  EXPECT_FALSE(c.IngressConfig->Ngrok->UseAllowedIPs);
  EXPECT_EQ(TextAt(c.ExistingValues, "deployment.oss.ingress.ngrok.allowedIPs"), "<missing>");
  EXPECT_NE(Output().find("⚠ No IPs configured, defaulting to allow all"), std::string::npos);
}

TEST_F(Steps, LocalhostAfterNgrokOnlySwitchesNgrokOff) {
  Script({Pick(0)});
  auto c = Configuration(kNgrokFile, "oss");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  const Value& tree = c.ExistingValues;
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.enabled"), "<false>");
  // Only the flag changes; the url and credentials stay, so choosing ngrok again can prefill them.
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.url"), "old.ngrok.app");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.ngrok.credentials.authtoken"), "old-token");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.gcp.enabled"), "<false>");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.localhost.enabled"), "<true>");
  EXPECT_EQ(TextAt(tree, "deployment.oss.ingress.localhost.other"), "<missing>");
}

TEST_F(Steps, LocalhostLeavesMisShapedSiblingsAlone) {
  Script({Pick(0)});
  auto c = Configuration("deployment: {oss: {ingress: {ngrok: text, gcp: [1]}}}", "oss");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  // The modifier's writers replace a section of the wrong shape, but switching a sibling off does
  // not: `ngrok: text` and `gcp: [1]` stay as they are.
  EXPECT_EQ(TextAt(c.ExistingValues, "deployment.oss.ingress.ngrok"), "text");
  EXPECT_TRUE(FindPath(c.ExistingValues, {"deployment", "oss", "ingress", "gcp"})->IsSequence());
}

TEST_F(Steps, GCPWritesTheTenantAndDefaultsAnEmptyPrefix) {
  // The prefix is trimmed before it is checked for being empty: three spaces become nothing, and
  // nimbrel-tenant is used instead.
  Script({Pick(1), Type("   ")});
  auto c = Configuration("deployment: {saas: {ingress: {ngrok: {enabled: true}}}}", "saas");
  ASSERT_TRUE(NewIngressConfigurator(kSharedModifier).Configure(c));
  const Value& tree = c.ExistingValues;
  EXPECT_EQ(TextAt(tree, "deployment.saas.ingress.gcp.tenantID"), "nimbrel-tenant");
  EXPECT_EQ(TextAt(tree, "deployment.saas.ingress.gcp.enabled"), "<true>");
  EXPECT_EQ(TextAt(tree, "deployment.saas.ingress.localhost.enabled"), "<false>");
  EXPECT_EQ(TextAt(tree, "deployment.saas.ingress.ngrok.enabled"), "<false>");
  EXPECT_EQ(prompter_->inputs[0].default_value, "nimbrel-tenant");
  EXPECT_NE(Output().find("✓ Configured GCP ingress with domain prefix: nimbrel-tenant"), std::string::npos);
  // Reported as localhost next time: only the OSS ngrok flag is read.
  EXPECT_EQ(kSharedModifier->GetCurrentIngressSettings(tree), "localhost");
}

TEST_F(Steps, ApplyingIngressNeedsATree) {
  struct Case {
    std::optional<std::string> mode;
    std::vector<testing::Answer> answers;
    std::string message;
  };
  // The ngrok row has a full set of answers because its questions come before the write that
  // fails.
  for (const Case& k : std::vector<Case>{
           {"oss", {Pick(0)}, "failed to apply localhost configuration: values map is nil"},
           {"oss", {Pick(1), Enter(), Enter(), Enter(), Pick(0)}, "failed to apply ngrok configuration: values map is nil"},
           // The prefix is not asked for when there is nowhere to write it.
           {"saas", {Pick(1)}, "failed to apply GCP configuration: values map is nil"},
       }) {
    Script(k.answers);
    ChartConfiguration c;  // ExistingValues absent
    c.DeploymentMode = DeploymentMode{*k.mode};
    auto st = NewIngressConfigurator(kSharedModifier).Configure(c);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), k.message);
    // A failed step must not record a choice that the tree does not hold.
    EXPECT_FALSE(c.IngressConfig);
  }
}

// ---- SaaS.

TEST_F(Steps, SaaSDefaultsKeepTheStoredBranches) {
  struct Case {
    std::string yaml;
    std::string saas_branch;
    std::string oss_branch;
  };
  // An empty branch in the file is a value, not a gap: the third row keeps "" for SaaS, while its
  // missing OSS branch falls back to main.
  for (const Case& k : std::vector<Case>{
           {"deployment: {saas: {repository: {branch: s1}}, oss: {repository: {branch: o1}}}", "s1", "o1"},
           {"", "main", "main"},
           {"deployment: {saas: {repository: {branch: ''}}}", "", "main"},
       }) {
    auto c = RunSaaS(k.yaml.empty() ? "{}" : k.yaml, false, Answers(kTokens, {Pick(0), Enter(), Type("p"), Enter()}));
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->SaaSConfig);
    EXPECT_EQ(c->SaaSConfig->SaaSBranch, k.saas_branch);
    EXPECT_EQ(c->SaaSConfig->OSSBranch, k.oss_branch);
    EXPECT_EQ(c->SaaSConfig->RepositoryPassword, "t1");
    EXPECT_EQ(c->SaaSConfig->ConfigRepositoryPassword, "t2");
    // The last entry is docker because the GHCR credentials are stored as DockerRegistry.
    EXPECT_EQ(c->ModifiedSections, (std::vector<std::string>{"deployment", "saas", "docker"}));
    // Default mode takes the branches from the file, so no question may mention one.
    for (const auto& asked : prompter_->asked) EXPECT_EQ(asked.find("branch"), std::string::npos) << asked;
  }
  EXPECT_NE(Output().find("SaaS deployment requires additional access"), std::string::npos);
}

TEST_F(Steps, SaaSInteractiveReturnsTheBranchEvenWhenUnchanged) {
  // After the GHCR answers come the SaaS branch, the OSS branch, Docker and ingress. Enter at the
  // custom-branch prompt accepts the prefilled s1. Unlike in the OSS branch step, the result is
  // filled in although nothing changed, since both branches of SaaSConfig are written to the tree.
  auto c = RunSaaS("deployment: {saas: {repository: {branch: s1}}, oss: {repository: {branch: o1}}}", true,
                   Answers(kTokens, {Pick(0), Enter(), Type("p"), Enter(), Pick("Specify custom branch"), Enter(),
                                     Pick("Keep 'o1' branch"), Pick("No Docker credentials"), Pick(0)}));
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->SaaSConfig->SaaSBranch, "s1");
  EXPECT_EQ(c->SaaSConfig->OSSBranch, "o1");
  EXPECT_EQ(prompter_->offered["SaaS tenant repository branch"],
            (std::vector<std::string>{"Keep 's1' branch", "Specify custom branch"}));
  // The later steps are answered from lists alone, so this prompt is still the last text input.
  EXPECT_EQ(prompter_->inputs.back().label, "Enter SaaS tenant repository branch name");
  EXPECT_EQ(prompter_->inputs.back().default_value, "s1");
  EXPECT_NE(Output().find("SaaS Repository Branch Configuration (current: s1)"), std::string::npos);
  EXPECT_NE(Output().find("OSS Repository Branch Configuration (current: o1)"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel::config
