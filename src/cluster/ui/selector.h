#pragma once
// The cluster picker other command groups use to choose their target
// cluster, bound to the name of the operation it chooses for.

#include <string>
#include <vector>

#include "cluster/models/cluster_info.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {
class ClusterLister;  // cluster/cluster_service.h
}  // namespace nimbrel::cluster

namespace nimbrel::cluster::ui {

class Selector {
 public:
  explicit Selector(std::string operation) : operation_(std::move(operation)) {}

  // An empty list prints how to create a cluster and chooses nothing (even
  // when a name was given); a name argument must name a listed cluster;
  // otherwise the user picks from the list. An empty name means nothing was
  // chosen and the caller does nothing further.
  shared::Result<std::string> SelectCluster(const std::vector<ClusterInfo>& clusters,
                                            const std::vector<std::string>& args) const;

  // Lists the clusters through `lister` and chooses as SelectCluster does;
  // with `verbose`, says first how many there are and names them. No
  // cluster to choose from: the message how to create a cluster, then
  // shared::Reported(1, <ErrNoClusters>). A failed listing is not an empty
  // one: its error comes back as it is, unprinted. An empty name: the user
  // chose nothing.
  shared::Result<std::string> PickCluster(ClusterLister& lister, const std::vector<std::string>& args,
                                          bool verbose) const;

  [[nodiscard]] const std::string& operation() const { return operation_; }

 private:
  static void showNoClusters();
  void showOperationCancelled() const;
  std::string operation_;
};

inline Selector NewSelector(std::string operation) { return Selector(std::move(operation)); }

// Each word's first letter in upper case ("check status" -> "Check Status").
std::string TitleCase(std::string_view text);

}  // namespace nimbrel::cluster::ui
