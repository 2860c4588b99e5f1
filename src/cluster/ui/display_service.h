#pragma once
// The table of clusters that `cluster list` prints.

#include <string>
#include <vector>

#include "cluster/models/timestamp.h"

namespace nimbrel::cluster::ui {

struct NodeDisplayInfo {
  std::string Name;
  std::string Role;
  std::string Status;
};

// One row of the cluster table.
struct ClusterDisplayInfo {
  std::string Name;
  std::string Type;
  std::string Status;
  int NodeCount = 0;
  Timestamp CreatedAt = ZeroTimestamp();
  std::vector<NodeDisplayInfo> Nodes;  // carried along, not shown by the table
};

// "2006-01-02 15:04" in the offset the timestamp carries; the zero time shows
// as "0001-01-01 00:00".
std::string FormatCreatedAt(Timestamp t);

class DisplayService {
 public:
  // "No clusters found." for an empty list, otherwise the table with the
  // header NAME, TYPE, STATUS, NODES, CREATED.
  [[nodiscard]] std::string RenderClusterList(const std::vector<ClusterDisplayInfo>& clusters) const;
  void ShowClusterList(const std::vector<ClusterDisplayInfo>& clusters) const;
};

}  // namespace nimbrel::cluster::ui
