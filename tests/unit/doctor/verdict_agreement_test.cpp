// "doctor says ready" and "bootstrap gets past its checks" must not
// disagree. For every world of a table (one tool present, missing, hung or
// unable to start; Docker up or down; bootstrap's cluster there or not; the
// host ports free or taken; someone at the terminal or not) the doctor's
// verdict is compared with bootstrap's checks run the way bootstrap runs
// them: the cluster tools, the cluster step's reuse-or-port-search, the
// chart tools, each through its public entry point on the same scripted
// machine. `--non-interactive` where nobody is at the terminal; with every
// question answered yes where someone is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "chart/prerequisites/installer.h"
#include "cluster/cluster_service.h"
#include "cluster/models/cluster_config.h"
#include "cluster/providers/k3d/k3d_manager.h"
#include "doctor/doctor.h"
#include "prerequisites/cluster_tools.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "unit/chart/chart_machine.h"

namespace nimbrel::doctor {
namespace {

using testing::FakeReply;

enum class ToolShape { kPresent, kMissing, kHung, kCannotStart };

struct World {
  std::string tool;  // the one program whose shape varies
  ToolShape shape = ToolShape::kPresent;
  bool docker_up = true;
  bool cluster_exists = false;
  bool ports_free = true;
  bool interactive = false;

  [[nodiscard]] std::string Describe() const {
    constexpr const char* kShapes[] = {"present", "missing", "hung", "cannot start"};
    return fmt::format("{} {}, docker {}, cluster {}, ports {}, {}", tool, kShapes[static_cast<int>(shape)],
                       docker_up ? "up" : "down", cluster_exists ? "there" : "absent", ports_free ? "free" : "taken",
                       interactive ? "interactive" : "non-interactive");
  }
};

class AllPorts final : public cluster::PortProbe {
 public:
  explicit AllPorts(bool free) : free_(free) {}
  bool IsPortAvailable(int /*port*/) override { return free_; }

 private:
  bool free_;
};

// One machine as the world describes it; both sides run on a fresh one.
struct WorldMachine {
  explicit WorldMachine(const World& world) : ports(std::make_shared<AllPorts>(world.ports_free)) {
    machine.on_path = {"docker", "kubectl",      "k3d", "git",      "helm",
                       "mkcert", "telepresence", "jq",  "skaffold", "systemctl"};
    machine.interactive = world.interactive;
    auto& executor = *machine.executor;
    switch (world.shape) {
      case ToolShape::kPresent:
        break;
      case ToolShape::kMissing:
        machine.on_path.erase(world.tool);
        break;
      case ToolShape::kHung:
        executor.On(world.tool, {.hangs = true});
        break;
      case ToolShape::kCannotStart:
        executor.On(world.tool,
                    {.not_started = fmt::format("fork/exec /usr/bin/{}: no such file or directory", world.tool)});
        break;
    }
    if (!world.docker_up) {
      executor.On("docker ps", {1, "", "Cannot connect to the Docker daemon"});
      executor.On("systemctl", {1, "", "Access denied"});
    }
    // The cluster is listed once it exists: from the start, or once created.
    auto exists = std::make_shared<bool>(world.cluster_exists);
    executor.OnCall("k3d cluster list", [exists](const testing::ExecuteOptions&) {
      const std::string listing =
          *exists ? fmt::format(R"([{{"name": "{}", "serversCount": 1, "serversRunning": 1}}])",
                                cluster::kDefaultClusterName)
                  : "[]";
      return testing::FakeReply{0, listing, ""};
    });
    if (world.tool != "k3d" || world.shape == ToolShape::kPresent) {
      executor.OnCall("k3d cluster create", [exists](const testing::ExecuteOptions&) {
        *exists = true;
        return testing::FakeReply{};
      });
    }
  }

  chart::prerequisites::FakeMachine machine;
  std::shared_ptr<cluster::PortProbe> ports;
};

bool DoctorSaysReady(const World& world, const std::string& log_dir) {
  WorldMachine setup(world);
  DoctorOptions options;
  options.env = setup.machine.ChartEnv();
  options.port_probe = setup.ports;
  options.log_dir = log_dir;
  auto report = RunDoctor(options);
  EXPECT_TRUE(report) << report.error().message();
  return report && report->Ready();
}

bool BootstrapPassesItsChecks(const World& world, const std::filesystem::path& temp_dir) {
  WorldMachine setup(world);
  testing::ScriptedPrompter prompter({{true}, {true}, {true}});
  const shared::ui::ScopedPrompter answering(&prompter);
  const bool non_interactive = !world.interactive;
  const auto ctx = shared::Context::Background();
  auto env = setup.machine.ChartEnv();
  if (!prerequisites::CheckClusterTools(env.tools, non_interactive)) return false;
  cluster::ClusterService service(
      std::make_unique<cluster::K3dManager>(
          setup.machine.executor, cluster::K3dManager::Options{.port_probe = setup.ports, .temp_dir = temp_dir}),
      setup.machine.executor, non_interactive, ctx);
  const cluster::ClusterConfig config{std::string(cluster::kDefaultClusterName), std::string(cluster::ClusterTypeK3d),
                                      1, ""};
  if (!service.CreateCluster(config)) return false;
  return chart::prerequisites::NewInstaller(env).CheckAndInstallNonInteractive(ctx, non_interactive).has_value();
}

std::vector<World> Worlds() {
  const std::vector<std::pair<std::string, ToolShape>> tools{
      {"k3d", ToolShape::kPresent},        {"k3d", ToolShape::kMissing},     {"kubectl", ToolShape::kHung},
      {"docker", ToolShape::kCannotStart}, {"git", ToolShape::kCannotStart}, {"helm", ToolShape::kHung},
      {"helm", ToolShape::kMissing},       {"mkcert", ToolShape::kMissing},  {"skaffold", ToolShape::kMissing}};
  std::vector<World> worlds;
  for (const auto& [tool, shape] : tools) {
    for (const bool docker_up : {true, false}) {
      for (const bool cluster_exists : {false, true}) {
        for (const bool ports_free : {true, false}) {
          for (const bool interactive : {false, true}) {
            worlds.push_back({tool, shape, docker_up, cluster_exists, ports_free, interactive});
          }
        }
      }
    }
  }
  return worlds;
}

TEST(VerdictAgreement, DoctorIsReadyExactlyWhereBootstrapGetsPastItsChecks) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "logs");
  int ready = 0;
  int blocked = 0;
  for (const World& world : Worlds()) {
    SCOPED_TRACE(world.Describe());
    testing::OutputCapture quiet;
    const bool doctor_ready = DoctorSaysReady(world, (dir / "logs").string());
    const bool bootstrap_passes = BootstrapPassesItsChecks(world, dir.path());
    EXPECT_EQ(doctor_ready, bootstrap_passes);
    ++(doctor_ready ? ready : blocked);
  }
  // The table holds worlds of both kinds, or it would prove nothing.
  EXPECT_GT(ready, 10);
  EXPECT_GT(blocked, 10);
}

}  // namespace
}  // namespace nimbrel::doctor
