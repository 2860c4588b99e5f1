#include "dev/providers/kubectl/service_json.h"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace nimbrel::dev::kubectl {
namespace {

using nlohmann::json;

// Reading stops at the first error; `where` names the member for the message.
class Reader {
 public:
  std::optional<shared::Error> error;

  // The member, or nullptr when it is missing or null.
  static const json* Field(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void Mismatch(const std::string& where, std::string_view expected, const json& value) {
    if (!error) error = shared::Error(fmt::format("{}: expected {}, found {}", where, expected, value.type_name()));
  }

  // The member when it is an object (or absent: nullptr).
  const json* Object(const json& object, const char* key, const std::string& where) {
    const json* value = Field(object, key);
    if (value != nullptr && !value->is_object()) {
      Mismatch(where + "." + key, "an object", *value);
      return nullptr;
    }
    return value;
  }

  void Text(const json& object, const char* key, const std::string& where, std::string& out) {
    const json* value = Field(object, key);
    if (value == nullptr) return;
    if (!value->is_string()) return Mismatch(where + "." + key, "a string", *value);
    out = value->get_ref<const std::string&>();
  }

  void Int32(const json& object, const char* key, const std::string& where, std::int32_t& out) {
    const json* value = Field(object, key);
    if (value == nullptr) return;
    const std::string at = where + "." + key;
    if (value->is_number_unsigned()) {
      const auto n = value->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return OutOfRange(at, *value);
      out = static_cast<std::int32_t>(n);
    } else if (value->is_number_integer()) {
      const auto n = value->get<std::int64_t>();
      if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
        return OutOfRange(at, *value);
      }
      out = static_cast<std::int32_t>(n);
    } else {
      Mismatch(at, "an integer", *value);
    }
  }

  void Service(const json& value, const std::string& where, ServiceJSON& out) {
    if (!value.is_object()) return Mismatch(where, "an object", value);
    if (const json* metadata = Object(value, "metadata", where)) {
      Text(*metadata, "name", where + ".metadata", out.Metadata.Name);
      Text(*metadata, "namespace", where + ".metadata", out.Metadata.Namespace);
    }
    const json* spec = Object(value, "spec", where);
    if (spec == nullptr) return;
    const std::string at = where + ".spec";
    Text(*spec, "type", at, out.Spec.Type);
    const json* ports = Field(*spec, "ports");
    if (ports == nullptr) return;
    if (!ports->is_array()) return Mismatch(at + ".ports", "an array", *ports);
    for (size_t i = 0; i < ports->size() && !error; ++i) {
      const json& port = (*ports)[i];
      const std::string port_at = fmt::format("{}.ports[{}]", at, i);
      if (!port.is_object()) return Mismatch(port_at, "an object", port);
      PortJSON record;
      Text(port, "name", port_at, record.Name);
      Int32(port, "port", port_at, record.Port);
      if (const json* target = Field(port, "targetPort")) record.TargetPort = *target;
      Text(port, "protocol", port_at, record.Protocol);
      out.Spec.Ports.push_back(std::move(record));
    }
  }

 private:
  void OutOfRange(const std::string& where, const json& value) {
    if (!error) error = shared::Error(fmt::format("{}: {} out of range for a 32-bit integer", where, value.dump()));
  }
};

shared::Result<json> ParseDocument(std::string_view text) {
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return shared::Fail("not a JSON document");
  return document;
}

}  // namespace

shared::Result<ServiceJSON> ParseServiceJSON(std::string_view text) {
  auto document = ParseDocument(text);
  if (!document) return shared::Fail(document.error());
  Reader reader;
  ServiceJSON service;
  reader.Service(*document, "service", service);
  if (reader.error) return shared::Fail(*reader.error);
  return service;
}

shared::Result<ServiceListJSON> ParseServiceListJSON(std::string_view text) {
  auto document = ParseDocument(text);
  if (!document) return shared::Fail(document.error());
  if (!document->is_object()) return shared::Fail(fmt::format("service list: expected an object, found {}",
                                                              document->type_name()));
  Reader reader;
  ServiceListJSON list;
  if (const json* items = Reader::Field(*document, "items")) {
    if (!items->is_array()) return shared::Fail(fmt::format("items: expected an array, found {}", items->type_name()));
    for (size_t i = 0; i < items->size() && !reader.error; ++i) {
      ServiceJSON service;
      reader.Service((*items)[i], fmt::format("items[{}]", i), service);
      list.Items.push_back(std::move(service));
    }
  }
  if (reader.error) return shared::Fail(*reader.error);
  return list;
}

std::string parseTargetPort(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double truncated = std::trunc(value.get<double>());
    // Beyond the integers a double holds exactly there is no sensible port.
    if (!std::isfinite(truncated) || std::fabs(truncated) > 9007199254740992.0) return {};
    return std::to_string(static_cast<std::int64_t>(truncated));
  }
  return {};
}

ServiceInfo convertJSONToServiceInfo(const ServiceJSON& service, const std::string& namespace_name) {
  ServiceInfo info;
  info.Name = service.Metadata.Name;
  info.Namespace = namespace_name;
  info.Type = service.Spec.Type;
  info.Ports.reserve(service.Spec.Ports.size());
  for (const PortJSON& port : service.Spec.Ports) {
    ServicePort converted;
    converted.Name = port.Name.empty() ? std::to_string(port.Port) : port.Name;
    converted.Port = port.Port;
    converted.TargetPort = parseTargetPort(port.TargetPort);
    converted.Protocol = port.Protocol;
    info.Ports.push_back(std::move(converted));
  }
  return info;
}

}  // namespace nimbrel::dev::kubectl
