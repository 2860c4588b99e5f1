// Choosing the target from the kubeconfig as kubectl reads it, and the
// guard in front of a cluster nimbrel did not create.

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/user_config.h"
#include "kube/target.h"
#include "kube/target_choice.h"
#include "kube/target_guard.h"
#include "shared/error/ending.h"
#include "shared/error/outcome.h"
#include "shared/ui/prompter.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace nimbrel::kube {
namespace {

using nimbrel::testing::Answer;
using nimbrel::testing::FakeExecutor;
using nimbrel::testing::FakeReply;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The view is built so that each rule has a context to fail on. current-context is staging, so a
// test that picks another name shows the argument decides. The cluster "gone" sits on a loopback
// address yet is missing from the k3d listing. The last name carries an escape sequence that would
// set a terminal's title if printed raw.
constexpr const char* kView = R"({
  "kind": "Config",
  "clusters": [
    {"name": "k3d-dev", "cluster": {"server": "https://0.0.0.0:6550", "certificate-authority-data": "DATA+OMITTED"}},
    {"name": "gone", "cluster": {"server": "https://127.0.0.1:6551"}},
    {"name": "staging", "cluster": {"server": "https://staging.example:6443"}}
  ],
  "contexts": [
    {"name": "k3d-dev", "context": {"cluster": "k3d-dev", "user": "admin@k3d-dev"}},
    {"name": "k3d-gone", "context": {"cluster": "gone", "user": "u"}},
    {"name": "staging", "context": {"cluster": "staging", "user": "u"}},
    {"name": "evil\u001b]0;x\u0007", "context": {"cluster": "staging"}}
  ],
  "current-context": "staging"
})";

// Lists "dev" only, so the context k3d-dev has a live cluster behind it and k3d-gone has none.
constexpr const char* kK3dList = R"([{"name": "dev", "serversCount": 1, "nodes": []}])";

const shared::Context& Ctx() {
  static const shared::Context ctx = shared::Context::Background();
  return ctx;
}

// A new executor on each call, so Lines() holds only what the current case ran. Replies are looked
// up by command line, and a shorter key such as "kubectl config view" also answers the longer
// command that starts with it.
std::shared_ptr<FakeExecutor> KubeconfigWorld() {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config view -o json", FakeReply{0, kView});
  executor->On("k3d cluster list", FakeReply{0, kK3dList});
  return executor;
}

// A context name ends up as a kubectl argument and in messages. A leading dash would be read as an
// option, and control characters would reach the terminal, so both are refused, as is an empty
// name.
TEST(ContextName, RefusesWhatCouldChangeAnArgumentList) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Colons and slashes must stay legal because cluster ARNs contain them. The last two rows pin
  // the length limit from both sides: 253 characters pass and 254 do not.
  const Case cases[] = {
      {"staging", true},
      {"arn:aws:eks:eu-west-1:1:cluster/prod", true},
      {"gke_p_z_c", true},
      {"", false},
      {"--kubeconfig=/tmp/x", false},
      {"-n", false},
      {"a\nb", false},
      {"a\x1b[2Jb", false},
      {std::string(254, 'a'), false},
      {std::string(253, 'a'), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateContextName(c.name).has_value(), c.valid) << c.name;
  }
}

// kubectl leaves credentials out of the view unless --raw is given, so the absence of that flag is
// what keeps secrets out of this process.
TEST(ChooseTarget, ReadsTheViewWithoutCredentialsAndNeverTheCurrentContext) {
  auto executor = KubeconfigWorld();
  auto target = ChooseTarget(Ctx(), *executor, "k3d-dev");
  ASSERT_TRUE(target) << target.error().message();
  // The view has to come first: the context must be found in it before k3d is asked about the
  // cluster.
  EXPECT_EQ(executor->Lines().front(), "kubectl config view -o json");
  EXPECT_THAT(executor->Lines(), Not(Contains(HasSubstr("--raw"))));
  EXPECT_EQ(target->Context, "k3d-dev");
  EXPECT_EQ(target->Server, "https://0.0.0.0:6550");
}

// Local needs two things at once: the k3d- prefix and a listed cluster of the remaining name. For
// k3d-dev the rest is "dev", which k3d lists, so ClusterName becomes "dev". For k3d-gone the rest
// is "gone", which it does not list, so the target counts as remote and ClusterName stays empty.
TEST(ChooseTarget, LocalOnlyForAK3dContextWhoseClusterK3dLists) {
  struct Case {
    std::string context;
    bool local;
    std::string cluster;
  };
  const Case cases[] = {
      {"k3d-dev", true, "dev"},  // k3d lists "dev"
      {"k3d-gone", false, ""},   // a k3d-looking name whose cluster k3d does not list
      {"staging", false, ""},    // anything else, wherever its server is
  };
  for (const auto& c : cases) {
    auto executor = KubeconfigWorld();
    auto target = ChooseTarget(Ctx(), *executor, c.context);
    ASSERT_TRUE(target) << c.context << ": " << target.error().message();
    EXPECT_EQ(target->Local, c.local) << c.context;
    EXPECT_EQ(target->ClusterName, c.cluster) << c.context;
  }
}

// Without the listing nothing proves the cluster is ours, so the choice still succeeds but with
// Local false. That is the cautious side: GuardTarget lets a local target through unasked, while a
// remote one needs permission.
TEST(ChooseTarget, AK3dListingThatFailsClaimsNothing) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config view -o json", FakeReply{0, kView});
  executor->On("k3d cluster list", FakeReply{.hangs = true});
  auto target = ChooseTarget(Ctx(), *executor, "k3d-dev");
  ASSERT_TRUE(target) << target.error().message();
  EXPECT_FALSE(target->Local);
}

// Without the k3d- prefix the answer is already known, so a remote target does not depend on k3d
// being there or answering.
TEST(ChooseTarget, ARemoteNameNeverAsksK3d) {
  auto executor = KubeconfigWorld();
  ASSERT_TRUE(ChooseTarget(Ctx(), *executor, "staging"));
  EXPECT_THAT(executor->Lines(), Not(Contains(HasSubstr("k3d"))));
}

// The names are offered in the order of the view. They come from a file that other tools write, so
// control characters are taken out before the names go into the message.
TEST(ChooseTarget, AnUnknownContextNamesTheOnesThatExistWithoutControlCharacters) {
  auto executor = KubeconfigWorld();
  auto target = ChooseTarget(Ctx(), *executor, "prod");
  ASSERT_FALSE(target);
  const std::string& message = target.error().message();
  EXPECT_THAT(
      message,
      HasSubstr(R"(kube context "prod" not found in the kubeconfig; it has: k3d-dev, k3d-gone, staging, evil)"));
  // ESC and BEL open and close the title sequence in the fourth context name. Neither byte may
  // survive into the error text.
  EXPECT_THAT(message, Not(HasSubstr("\x1b")));
  EXPECT_THAT(message, Not(HasSubstr("\x07")));
}

// Validation runs before the first command. "--raw" is a telling input, since as an argument it
// would turn on the very output the view avoids.
TEST(ChooseTarget, AnInvalidNameReachesNoProgram) {
  auto executor = KubeconfigWorld();
  auto target = ChooseTarget(Ctx(), *executor, "--raw");
  ASSERT_FALSE(target);
  EXPECT_THAT(target.error().message(), HasSubstr("invalid kube context"));
  EXPECT_TRUE(executor->Lines().empty());
}

// kubectl's stderr is passed on after our own prefix, because only kubectl knows which file and
// which line are at fault.
TEST(ChooseTarget, AnUnreadableKubeconfigGivesKubectlsReason) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config view", FakeReply{1, "",
                                                "error: error loading config file \"/home/u/.kube/config\": yaml: line "
                                                "3: mapping values are not allowed in this context\n"});
  auto target = ChooseTarget(Ctx(), *executor, "staging");
  ASSERT_FALSE(target);
  EXPECT_THAT(
      target.error().message(),
      HasSubstr("cannot read the kubeconfig: error: error loading config file \"/home/u/.kube/config\": yaml: line 3"));
  EXPECT_EQ(shared::EndingOf(target.error()), shared::Ending::kFailed);
}

// A hang is kept apart from a failure: it ends as kTimeLimit instead of kFailed, and the message
// says which program was waited for.
TEST(ChooseTarget, AHungKubectlEndsAsATimeLimit) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config view", FakeReply{.hangs = true});
  auto target = ChooseTarget(Ctx(), *executor, "staging");
  ASSERT_FALSE(target);
  EXPECT_EQ(shared::EndingOf(target.error()), shared::Ending::kTimeLimit);
  EXPECT_THAT(target.error().message(), HasSubstr("kubectl"));
}

// Text that is not JSON and a field of the wrong type are errors, the latter naming the field.
TEST(ParseKubeconfigView, RefusesAShapeKubectlNeverPrints) {
  EXPECT_FALSE(ParseKubeconfigView("not json"));
  auto wrong = ParseKubeconfigView(R"({"contexts": {"name": "x"}})");
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().message(), HasSubstr("contexts: expected an array"));
  // kubectl prints null for the lists of an empty kubeconfig, so null has to read as no contexts,
  // not as a wrong type. The clusters key is absent here and that is accepted too.
  auto empty = ParseKubeconfigView(R"({"kind": "Config", "contexts": null})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Contexts.empty());
}

// The guard ------------------------------------------------------------

constexpr const char* kVersionAnswer = R"({"clientVersion": {}, "serverVersion": {"gitVersion": "v1.31.4"}})";
// Two items give the "2 nodes" and "Nodes:       2" that the tests below expect.
constexpr const char* kNodesAnswer = R"({"items": [
  {"status": {"allocatable": {"memory": "8048764Ki"}}},
  {"status": {"allocatable": {"memory": "16Gi"}}}]})";

// Built by hand, so the guard tests do not depend on ChooseTarget. Local is false, which is what
// makes the guard do any work at all.
Target Staging() {
  Target target;
  target.Context = "staging";
  target.Local = false;
  target.Server = "https://staging.example:6443";
  return target;
}

// Both keys include --context staging. A guard that left the flag out would query whatever context
// is current, would not match these replies, and the expected version and node count would be
// missing from the output.
std::shared_ptr<FakeExecutor> AnsweringCluster() {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl version -o json --context staging", FakeReply{0, kVersionAnswer});
  executor->On("kubectl get nodes -o json --context staging", FakeReply{0, kNodesAnswer});
  return executor;
}

// Interactive is left at its default, which the tests rely on to mean that nobody can be asked.
// ConfigPath is only quoted in the refusal, so the file need not exist.
GuardOptions NonInteractive() {
  GuardOptions options;
  options.ConfigPath = "/home/u/.config/nimbrel/config.yaml";
  return options;
}

// K3dTarget goes from cluster name to context name, "dev" to "k3d-dev". Such a target passes
// although neither allow list names it, and the cluster is not contacted.
TEST(GuardTarget, ALocalTargetPassesWithoutAQuestion) {
  auto executor = std::make_shared<FakeExecutor>();
  auto local = K3dTarget("dev");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->Context, "k3d-dev");
  EXPECT_TRUE(GuardTarget(Ctx(), *executor, *local, NonInteractive()));
  EXPECT_TRUE(executor->Lines().empty());
}

// The refusal has to be enough to act on: it gives the context, its server, the flag to add and
// the file to edit.
TEST(GuardTarget, ANonInteractiveRunRefusesWhatIsNotAllowedNamingBothWays) {
  nimbrel::testing::OutputCapture output;
  auto executor = AnsweringCluster();
  auto guarded = GuardTarget(Ctx(), *executor, Staging(), NonInteractive());
  ASSERT_FALSE(guarded);
  const std::string& message = guarded.error().message();
  EXPECT_THAT(
      message,
      HasSubstr(R"(kube context "staging" (server https://staging.example:6443) is not a cluster nimbrel created)"));
  EXPECT_THAT(message, HasSubstr("--allow-context staging"));
  EXPECT_THAT(message, HasSubstr("allowed_contexts: in /home/u/.config/nimbrel/config.yaml"));
  EXPECT_EQ(shared::EndingOf(guarded.error()), shared::Ending::kFailed);
  // Permission is decided first, so a context nobody allowed sees no request and no credential
  // plugin is started for it.
  EXPECT_TRUE(executor->Lines().empty()) << "refused before asking the cluster anything";
}

// One list is enough. In the config case the match is the second entry, so the whole list has to
// be searched and not just its head.
TEST(GuardTarget, EitherWayOfAllowingLetsARemoteContextThrough) {
  GuardOptions by_flag = NonInteractive();
  by_flag.AllowedByFlag = {"staging"};
  GuardOptions by_config = NonInteractive();
  by_config.AllowedByConfig = {"other", "staging"};
  for (const auto& options : {by_flag, by_config}) {
    nimbrel::testing::OutputCapture output;
    auto executor = AnsweringCluster();
    EXPECT_TRUE(GuardTarget(Ctx(), *executor, Staging(), options));
    // The line joins the target's server with the version and node count from two kubectl calls,
    // so the user sees which cluster is used even when no question is asked.
    EXPECT_THAT(
        output.text(),
        HasSubstr("Using kube context staging (server https://staging.example:6443, Kubernetes v1.31.4, 2 nodes)"));
  }
}

// Permission does not replace reachability: the context is allowed, yet a failing version call
// still stops the run. The flag is needed here to get past the refusal and as far as that call.
TEST(GuardTarget, AnUnreachableServerIsNamed) {
  nimbrel::testing::OutputCapture output;
  auto executor = std::make_shared<FakeExecutor>();
  executor->On(
      "kubectl version -o json --context staging",
      FakeReply{
          1, "",
          "The connection to the server staging.example:6443 was refused - did you specify the right host or port?"});
  GuardOptions options = NonInteractive();
  options.AllowedByFlag = {"staging"};
  auto guarded = GuardTarget(Ctx(), *executor, Staging(), options);
  ASSERT_FALSE(guarded);
  EXPECT_THAT(guarded.error().message(), HasSubstr("the API server https://staging.example:6443"));
  EXPECT_THAT(guarded.error().message(), HasSubstr("was refused"));
}

TEST(GuardTarget, AHangingCredentialPluginEndsAtTheTimeLimitNamingKubectl) {
  nimbrel::testing::OutputCapture output;
  auto executor = std::make_shared<FakeExecutor>();
  // The short key makes every kubectl command hang, so the test holds whichever one the guard runs
  // first. A credential plugin runs inside kubectl, hence kubectl is the program named.
  executor->On("kubectl ", FakeReply{.hangs = true});
  GuardOptions options = NonInteractive();
  options.AllowedByConfig = {"staging"};
  auto guarded = GuardTarget(Ctx(), *executor, Staging(), options);
  ASSERT_FALSE(guarded);
  EXPECT_EQ(shared::EndingOf(guarded.error()), shared::Ending::kTimeLimit);
  EXPECT_THAT(guarded.error().message(), HasSubstr("kubectl"));
}

// Only the exact name confirms. "stagin" is one letter short and an empty answer is a bare Enter;
// both count as declining, while Ctrl+C keeps its own ending.
TEST(GuardTarget, TheTypedNameDecides) {
  struct Case {
    const char* what;
    Answer answer;
    std::optional<shared::Ending> ending;  // none: confirmed
  };
  const Case cases[] = {
      {"the right name", Answer{std::string("staging")}, std::nullopt},
      {"a wrong name", Answer{std::string("stagin")}, shared::Ending::kDeclined},
      {"an empty answer", Answer{std::string("")}, shared::Ending::kDeclined},
      {"Ctrl+C", Answer{shared::Interrupted()}, shared::Ending::kInterrupted},
  };
  for (const auto& c : cases) {
    nimbrel::testing::OutputCapture output;
    nimbrel::testing::ScriptedPrompter prompter({c.answer});
    // Installed after the prompter is built and removed before it is destroyed, so the global
    // prompter never points at a dead object.
    shared::ui::ScopedPrompter scoped(&prompter);
    auto executor = AnsweringCluster();
    GuardOptions options = NonInteractive();
    options.Interactive = true;
    auto guarded = GuardTarget(Ctx(), *executor, Staging(), options);
    // The summary is expected in every case, the interrupted one included, because it must be on
    // screen before the question is put.
    EXPECT_THAT(output.text(), HasSubstr("Context:     staging")) << c.what;
    EXPECT_THAT(output.text(), HasSubstr("Server:      https://staging.example:6443")) << c.what;
    EXPECT_THAT(output.text(), HasSubstr("Kubernetes:  v1.31.4")) << c.what;
    EXPECT_THAT(output.text(), HasSubstr("Nodes:       2")) << c.what;
    // One question and no second try after a wrong name. This must be an ASSERT, since the next
    // line indexes the list.
    ASSERT_EQ(prompter.asked.size(), 1U) << c.what;
    EXPECT_THAT(prompter.asked[0], HasSubstr("Type the context name (staging)")) << c.what;
    if (!c.ending) {
      EXPECT_TRUE(guarded) << c.what;
    } else {
      ASSERT_FALSE(guarded) << c.what;
      EXPECT_EQ(shared::EndingOf(guarded.error()), *c.ending) << c.what;
    }
  }
}

// The user's configuration file ----------------------------------------

TEST(UserConfig, MissingIsEmptyMalformedNamesTheFile) {
  nimbrel::testing::TempDir dir;
  // The directory is new, so the path names a file that does not exist until the loop below writes
  // it.
  const std::string path = (dir / "config.yaml").string();
  auto missing = config::LoadUserConfig(path);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->AllowedContexts.empty());

  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> allowed;
  };
  // An empty file and unknown keys are fine and allow nothing. A scalar in place of the list, a
  // map as an entry, a list at the top level and broken YAML are all errors, so a mistyped allow
  // list is reported instead of being read as empty.
  const Case cases[] = {
      {"allowed_contexts:\n  - staging\n  - \"team cluster\"\n", true, {"staging", "team cluster"}},
      {"", true, {}},
      {"other: 1\n", true, {}},
      {"allowed_contexts: staging\n", false, {}},
      {"allowed_contexts:\n  - {a: 1}\n", false, {}},
      {"- a\n- b\n", false, {}},
      {"allowed_contexts: [a\n", false, {}},
  };
  for (const auto& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load. Truncating drops the previous case.
    std::ofstream(path, std::ios::trunc) << c.text;
    auto loaded = config::LoadUserConfig(path);
    ASSERT_EQ(loaded.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(loaded->AllowedContexts, c.allowed) << c.text;
    } else {
      EXPECT_THAT(loaded.error().message(), HasSubstr("malformed configuration file " + path)) << c.text;
    }
  }
}

// The environment is shared by the whole process, so the old value is put back at the end. The
// checks are EXPECT and not ASSERT, because an early return would skip that.
TEST(UserConfig, LivesUnderXdgConfigHomeElseHome) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string xdg = saved_xdg != nullptr ? saved_xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere/xdg", 1);
  EXPECT_EQ(config::UserConfigPath(), "/somewhere/xdg/nimbrel/config.yaml");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME is ignored and the home directory used. Only the tail is compared,
  // as the home differs between machines.
  EXPECT_THAT(config::UserConfigPath(), HasSubstr("/.config/nimbrel/config.yaml"));
  // Unset and empty are different states, so a variable that was not there is removed again
  // instead of being set to "".
  if (saved_xdg != nullptr) {
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace nimbrel::kube
