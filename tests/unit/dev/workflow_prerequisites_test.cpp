/*
 * Runs CheckScaffoldPrerequisites on a scripted machine with skaffold on PATH and a fake lister
 * that returns either an empty list or an error. Both must end alike: ErrNoClusters, exit code 1
 * and the printed hint to create a cluster.
 */
#include <gtest/gtest.h>

#include "dev/models/dev_errors.h"
#include "dev/services/workflow_prerequisites.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::dev {
namespace {

class FakeClusters : public cluster::ClusterLister {
 public:
  shared::Result<std::vector<cluster::ClusterInfo>> ListClusters() override {
    if (fail) return shared::Fail("docker unavailable");
    return std::vector<cluster::ClusterInfo>{};
  }
  bool fail = false;
};

TEST(WorkflowPrerequisitesTest, NoClusterEndsWithStatusOne) {
  testing::ToolMachine machine;
  machine.on_path = {"skaffold"};
  FakeClusters clusters;
  for (bool fail : {false, true}) {
    // A new capture for each pass, so the hint found in the second pass cannot be the one printed
    // in the first.
    testing::OutputCapture capture;
    clusters.fail = fail;
    PrerequisiteOptions options;
    options.Env = machine.Env();
    options.Clusters = &clusters;
    auto checked = CheckScaffoldPrerequisites(options);
    ASSERT_FALSE(checked);
    EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
    EXPECT_NE(shared::as<ErrNoClusters>(checked.error()), nullptr);
    EXPECT_NE(capture.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace nimbrel::dev
