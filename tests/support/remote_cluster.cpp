/*
 * Scripts four kubectl answers onto a FakeExecutor. Rules are matched in order, so a test that
 * wants another answer to one of these commands must add its own rule first.
 */
#include "support/remote_cluster.h"

namespace nimbrel::testing {

void AnswerPreflight(FakeExecutor& exec, const std::string& context, FakeReply can_i) {
  exec.On("kubectl version -o json --context " + context,
          {0, R"({"serverVersion":{"major":"1","gitVersion":"v1.31.4"}})", ""});
  exec.On("kubectl get nodes -o json --context " + context,
          {0, R"({"items":[{"metadata":{"name":"n"},"status":{"allocatable":{"memory":"32Gi"}}}]})", ""});
  exec.On("kubectl get storageclasses -o json --context " + context,
          {0,
           R"({"items":[{"metadata":{"name":"standard","annotations":)"
           R"({"storageclass.kubernetes.io/is-default-class":"true"}}}]})",
           ""});
  // Stops before the question, so one reply serves them all.
  exec.On("kubectl auth can-i ", std::move(can_i));
}

}  // namespace nimbrel::testing
