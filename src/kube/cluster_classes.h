#pragma once
// The ingress classes and storage classes a cluster offers, and which of
// them it marks as its default.

#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct ClusterClass {
  std::string name;
  bool is_default = false;
};

enum class ClassKind { kIngress, kStorage };

// `kubectl get ingressclasses|storageclasses -o json --context <context>`.
shared::exec::ExecuteOptions ClassListQuery(const std::string& kube_context, ClassKind kind);

// The listed classes, names cleaned for the terminal; a class is the default
// when its kind's default-class annotation says "true".
shared::Result<std::vector<ClusterClass>> ParseClassList(std::string_view output, ClassKind kind);

// "a, b (default), c", at most a handful named; "none" for an empty list.
std::string DescribeClasses(const std::vector<ClusterClass>& classes);

}  // namespace nimbrel::kube
