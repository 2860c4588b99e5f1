#include "chart/providers/argocd/application_reading.h"

namespace nimbrel::chart::argocd {
namespace {

// Far beyond a listing of thousands of applications with their resources.
constexpr size_t kOutputLimit = size_t{256} << 20;

// An application's spec may carry Helm values, tokens among them: the run log
// keeps only how much the listing printed.
shared::exec::ExecuteOptions ListingQuery(const KubectlQueries& queries) {
  auto options = StatusQuery("kubectl", queries.ApplicationStates());
  options.SecretOutput = true;
  return options;
}

}  // namespace

shared::exec::ExecuteOptions StatusQuery(std::string program, std::vector<std::string> args) {
  auto options = shared::exec::QueryOptions(std::move(program), std::move(args), shared::exec::TimeLimit::kQuick);
  options.OutputLimit = kOutputLimit;
  return options;
}

ApplicationReading::ApplicationReading(shared::exec::CommandExecutor& executor, const shared::Context& ctx,
                                       const KubectlQueries& queries)
    : listing_(executor.Start(ctx, ListingQuery(queries))),
      events_(executor.Start(ctx, StatusQuery("kubectl", queries.WarningEvents()))) {}

shared::Result<std::vector<ApplicationState>> ApplicationReading::Finish() {
  auto listing = listing_->Finish();
  auto events = events_->Finish();
  if (!listing.ok())
    return shared::Fail(shared::Wrap("failed to list the ArgoCD applications", listing.status.error()));
  auto apps = ParseApplicationStates(listing.result.Stdout.view());
  if (!apps) return apps;
  if (events.ok()) (void)AttachWarningEvents(*apps, events.result.Stdout.view());
  return apps;
}

}  // namespace nimbrel::chart::argocd
