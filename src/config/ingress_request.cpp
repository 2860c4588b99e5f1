/*
 * Walks deployment, mode, ingress and kind in a fixed order and turns the first section that is
 * switched on into a request. Each lookup yields nullptr for a missing or mistyped section, which
 * counts as switched off.
 */
#include "config/ingress_request.h"

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace nimbrel::config {
namespace {

// Order matters here and in the next list: earlier entries win, and the first mode is also the
// fallback.
constexpr std::array<std::string_view, 2> kModeSections{"oss", "saas"};
constexpr std::array<std::string_view, 3> kIngressKinds{"localhost", "ngrok", "gcp"};

bool SwitchedOn(const Value* section) {
  const Value* enabled = section != nullptr ? section->Find("enabled") : nullptr;
  return enabled != nullptr && enabled->IsTrue();
}

}  // namespace

std::optional<IngressRequest> IngressRequestOf(const Value& tree) {
  const Value* deployment = tree.FindMapping("deployment");
  if (deployment == nullptr) return std::nullopt;
  std::vector<std::string_view> modes;
  for (const auto mode : kModeSections) {
    if (SwitchedOn(deployment->FindMapping(mode))) modes.push_back(mode);
  }
  if (modes.empty()) modes.push_back(kModeSections.front());

  for (const auto mode : modes) {
    const Value* section = deployment->FindMapping(mode);
    const Value* ingress = section != nullptr ? section->FindMapping("ingress") : nullptr;
    // With both modes on, one without an ingress section does not end the search: the other mode
    // is still tried.
    if (ingress == nullptr) continue;
    for (const auto kind : kIngressKinds) {
      const Value* chosen = ingress->FindMapping(kind);
      if (!SwitchedOn(chosen)) continue;
      const std::string path = fmt::format("deployment.{}.ingress.{}", mode, kind);
      IngressRequest request{path + ".enabled", "", path + ".className"};
      const Value* class_name = chosen->Find("className");
      // A class name that is a number, boolean or section leaves class_name empty, as if none were
      // given.
      if (class_name != nullptr && class_name->IsText()) request.class_name = class_name->scalar();
      return request;
    }
  }
  return std::nullopt;
}

}  // namespace nimbrel::config
