/*
 * Turns a typed service name into what an intercept needs: Service::InteractiveInterceptSetup asks
 * for the service, then one of its ports, then the local port, and stops at the first failure.
 * Each step feeds the next: the lookup supplies the port list, and the chosen port supplies the
 * suggestion for the local one. Nothing is kept between steps except the client references, so a
 * failed setup leaves no state here to undo.
 */
#include "dev/ui/intercept_ui.h"

#include <charconv>

#include <fmt/format.h>

#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/strings.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::ui {
namespace {

using shared::Error;
using shared::Fail;
namespace tui = shared::ui;

std::string PortLabel(const ServicePort& port) {
  // A named port reads "8080 (http)", an unnamed one "8080"; the name comes from the cluster, so
  // control characters are stripped before it reaches the terminal.
  if (port.Name.empty()) return std::to_string(port.Port);
  return fmt::format("{} ({})", port.Port, StripControl(port.Name));
}

// Ctrl+C at a prompt ends the operation as an interruption; anything else
// is wrapped with `context`.
Error PromptFailure(std::string_view context, const Error& err) {
  if (shared::IsCancellation(err)) {
    return shared::Interrupted();
  }
  return shared::Wrap(context, err);
}

}  // namespace

shared::Status ValidatePort(const std::string& text) {
  if (text.empty()) return Fail("port cannot be empty");
  int port = 0;
  // from_chars takes no leading spaces or plus sign and reports where it stopped, so "80x" and
  // "+80" are not numbers, while "-5" parses and fails the range check below.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), port);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) {
    // Digits beyond the integer range are a number, only out of range.
    if (parsed.ec == std::errc::result_out_of_range && parsed.ptr == text.data() + text.size()) {
      return Fail("port must be between 1 and 65535");
    }
    return Fail("port must be a number");
  }
  if (port < 1 || port > 65535) return Fail("port must be between 1 and 65535");
  return shared::Ok();
}

shared::Result<ServiceLookup> InterceptUI::PromptForService(const shared::Context& ctx) {
  auto name = tui::GetInput("Enter service name to intercept", "", tui::ValidateNonEmpty("service name"));
  if (!name) return Fail(PromptFailure("failed to get service name", name.error()));

  const std::string service_name(shared::text::TrimSpace(*name));
  auto found = FindServiceInCluster(ctx, service_name);
  if (!found) {
    // An interruption goes back unwrapped so that callers still see it as one rather than as a
    // failed search.
    if (shared::IsInterrupted(found.error())) return found;
    return Fail(shared::Wrap("failed to search for service", found.error()));
  }
  if (!found->Found) {
    tui::Error(
        fmt::format("Service '{}' not found in the cluster. Make sure the service name is correct and deployed\n",
                    StripControl(service_name)));
    return Fail(shared::Reported(
        1, Error::Typed(ErrNotFound{}, fmt::format("service '{}' not found", StripControl(service_name)))));
  }
  tui::Success(fmt::format("Service '{}' found in namespace '{}'\n", found->Name, StripControl(found->Namespace)));
  return found;
}

shared::Result<ServiceLookup> InterceptUI::FindServiceInCluster(const shared::Context& ctx, const std::string& name) {
  auto namespaces = kubernetes_.GetNamespaces(ctx);
  if (!namespaces) return Fail(namespaces.error());
  for (const std::string& namespace_name : *namespaces) {
    // A failed check may only mean that the context ended, so that is asked before the namespace
    // is passed over; otherwise an interrupted search would go on and could end as "not found".
    if (!services_.ValidateService(ctx, namespace_name, name)) {
      if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
      continue;
    }
    auto service = services_.GetService(ctx, namespace_name, name);
    if (service) return ServiceLookup{name, namespace_name, service->Ports, true};
    // Other errors move the search on to the next namespace. The first namespace, in the listed
    // order, whose service can be read wins.
    if (shared::IsInterrupted(service.error())) return Fail(service.error());
  }
  // Not found is a successful result with Found false; PromptForService turns it into the error.
  return ServiceLookup{name, "", {}, false};
}

shared::Result<ServicePort> InterceptUI::PromptForKubernetesPort(const std::vector<ServicePort>& ports) {
  if (ports.empty()) return Fail("service has no ports available");
  if (ports.size() == 1) {
    tui::Info(fmt::format("Using Kubernetes port: {}\n", PortLabel(ports.front())));
    return ports.front();
  }
  std::vector<std::string> entries;
  entries.reserve(ports.size());
  for (const ServicePort& port : ports) entries.push_back(PortLabel(port));
  auto chosen = tui::SelectFromList("Select Kubernetes port to intercept", entries);
  if (!chosen) return Fail(PromptFailure("failed to select Kubernetes port", chosen.error()));
  // The index is checked before it is used as a subscript: a negative or too large one would read
  // outside ports.
  if (chosen->index < 0 || static_cast<size_t>(chosen->index) >= ports.size()) {
    return Fail("failed to select Kubernetes port: no port chosen");
  }
  return ports[static_cast<size_t>(chosen->index)];
}

shared::Result<int> InterceptUI::PromptForLocalPort(std::int32_t kubernetes_port) {
  auto answer =
      tui::GetInput("Enter local target port to forward traffic", std::to_string(kubernetes_port), ValidatePort);
  if (!answer) return Fail(PromptFailure("failed to get local port", answer.error()));
  // Checked again: a prompt implementation may not run the validator.
  if (auto valid = ValidatePort(*answer); !valid) return Fail(shared::Wrap("failed to get local port", valid.error()));
  // stoi cannot throw here: ValidatePort has accepted the text as a whole number between 1 and
  // 65535.
  return std::stoi(*answer);
}

shared::Result<InterceptSetup> Service::InteractiveInterceptSetup(const shared::Context& ctx) {
  auto service = intercept_.PromptForService(ctx);
  if (!service) return Fail(service.error());
  auto port = intercept_.PromptForKubernetesPort(service->Ports);
  if (!port) return Fail(port.error());
  auto local = intercept_.PromptForLocalPort(port->Port);
  if (!local) return Fail(local.error());
  return InterceptSetup{service->Name, service->Namespace, *local, *port};
}

}  // namespace nimbrel::dev::ui
