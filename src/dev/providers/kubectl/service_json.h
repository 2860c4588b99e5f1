#pragma once
// kubectl's JSON description of services (`get service(s) ... -o json`),
// read strictly: a missing or null member is empty, a member of the wrong
// type makes the whole answer unreadable (the caller then falls back to
// simpler queries). Every other member is ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dev/models/service_info.h"
#include "shared/error/error.h"
#include "shared/json/json.h"

namespace nimbrel::dev::kubectl {

struct PortJSON {
  std::string Name;
  std::int32_t Port = 0;
  nlohmann::json TargetPort;  // a number or a name; null when absent
  std::string Protocol;
};

struct ServiceJSON {
  struct {
    std::string Name;
    std::string Namespace;
  } Metadata;
  struct {
    std::string Type;
    std::vector<PortJSON> Ports;
  } Spec;
};

struct ServiceListJSON {
  std::vector<ServiceJSON> Items;
};

shared::Result<ServiceJSON> ParseServiceJSON(std::string_view text);
shared::Result<ServiceListJSON> ParseServiceListJSON(std::string_view text);

// A text gives itself, a number its integer part in decimal (truncated toward
// zero), anything else (absent, out of range, another kind) the empty text.
std::string ParseTargetPort(const nlohmann::json& value);

// The record the workflows use; `namespace_name` is the namespace that was
// queried (kubectl's metadata namespace is not used). An unnamed port is
// named by its number; a port outside 1-65535 is left out.
ServiceInfo ConvertJSONToServiceInfo(const ServiceJSON& service, const std::string& namespace_name);

}  // namespace nimbrel::dev::kubectl
