/*
 * Turns kubectl's service JSON into typed records and then into the ServiceInfo the workflows use.
 * The parse functions check that the text is JSON and hand each service to one Reader, which fills
 * a record and keeps an error naming the member at fault. The error is tested after reading, so a
 * partly filled record is not returned. Conversion is a separate step that cannot fail: it leaves
 * out unusable ports and turns an unusable target port into an empty text.
 */
#include "dev/providers/kubectl/service_json.h"

#include <cmath>

#include <fmt/format.h>

#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"

namespace nimbrel::dev::kubectl {
namespace {

using nlohmann::json;

// Reading stops at the first error; `where` names the member for the message.
class Reader : public shared::json::StrictReader {
 public:
  // The member when it is an object (or absent: nullptr).
  const json* Object(const json& object, const char* key, const std::string& where) {
    const json* value = Field(object, key);
    // An absent member and one of the wrong type both give nullptr; only the recorded error tells
    // them apart. Callers can therefore skip on nullptr and leave the verdict to the parse
    // function.
    if (value != nullptr && !value->is_object()) {
      Fail(where + "." + key, "an object", *value);
      return nullptr;
    }
    return value;
  }

  void Service(const json& value, const std::string& where, ServiceJSON& out) {
    if (!value.is_object()) return Fail(where, "an object", value);
    if (const json* metadata = Object(value, "metadata", where)) {
      Text(*metadata, "name", where + ".metadata", out.Metadata.Name);
      Text(*metadata, "namespace", where + ".metadata", out.Metadata.Namespace);
    }
    const json* spec = Object(value, "spec", where);
    // A service without a spec is accepted and keeps an empty type and no ports.
    if (spec == nullptr) return;
    const std::string at = where + ".spec";
    Text(*spec, "type", at, out.Spec.Type);
    const json* ports = Field(*spec, "ports");
    if (ports == nullptr) return;
    if (!ports->is_array()) return Fail(at + ".ports", "an array", *ports);
    // The error test ends the loop after the first bad port. That port is still appended, but the
    // parse functions then return the error in place of the record.
    for (size_t i = 0; i < ports->size() && !error; ++i) {
      const json& port = (*ports)[i];
      // The path grows with the nesting, so a message can point at "items[2].spec.ports[0]".
      const std::string port_at = fmt::format("{}.ports[{}]", at, i);
      if (!port.is_object()) return Fail(port_at, "an object", port);
      PortJSON record;
      Text(port, "name", port_at, record.Name);
      Integer(port, "port", port_at, record.Port);
      // Kept as raw JSON because Kubernetes allows a number or a name here. An unexpected kind
      // does not make the answer unreadable; ParseTargetPort gives an empty text for it.
      if (const json* target = Field(port, "targetPort")) record.TargetPort = *target;
      Text(port, "protocol", port_at, record.Protocol);
      out.Spec.Ports.push_back(std::move(record));
    }
  }
};

shared::Result<json> ParseDocument(std::string_view text) {
  json document = shared::json::Parse(text);
  // A failed parse shows as a discarded value, which has to be tested before any member is read.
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
  if (!document->is_object())
    return shared::Fail(fmt::format("service list: expected an object, found {}", document->type_name()));
  Reader reader;
  ServiceListJSON list;
  // A document without "items" gives an empty list, not an error.
  if (const json* items = Reader::Field(*document, "items")) {
    if (!items->is_array()) return shared::Fail(fmt::format("items: expected an array, found {}", items->type_name()));
    // One Reader serves all items, so an error in any of them ends the loop and fails the whole
    // list.
    for (size_t i = 0; i < items->size() && !reader.error; ++i) {
      ServiceJSON service;
      reader.Service((*items)[i], fmt::format("items[{}]", i), service);
      list.Items.push_back(std::move(service));
    }
  }
  if (reader.error) return shared::Fail(*reader.error);
  return list;
}

std::string ParseTargetPort(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Tested before the signed case because is_number_integer is also true for unsigned values, and
  // one above the int64 range would not fit there.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    // Drops the fraction toward zero: 8080.9 gives "8080".
    const double truncated = std::trunc(value.get<double>());
    // Beyond the integers a double holds exactly there is no sensible port.
    if (!std::isfinite(truncated) || std::fabs(truncated) > 9007199254740992.0) return {};
    // The bound above keeps the value well inside int64, without which this cast would be
    // undefined.
    return std::to_string(static_cast<std::int64_t>(truncated));
  }
  return {};
}

ServiceInfo ConvertJSONToServiceInfo(const ServiceJSON& service, const std::string& namespace_name) {
  ServiceInfo info;
  info.Name = service.Metadata.Name;
  info.Namespace = namespace_name;
  info.Type = service.Spec.Type;
  // An upper bound, since ports out of range are skipped below.
  info.Ports.reserve(service.Spec.Ports.size());
  for (const PortJSON& port : service.Spec.Ports) {
    if (!IsServicePort(port.Port)) continue;
    ServicePort converted;
    converted.Name = port.Name.empty() ? std::to_string(port.Port) : port.Name;
    converted.Port = port.Port;
    converted.TargetPort = ParseTargetPort(port.TargetPort);
    // Copied as it stands: a port without a protocol keeps an empty one here.
    converted.Protocol = port.Protocol;
    info.Ports.push_back(std::move(converted));
  }
  return info;
}

}  // namespace nimbrel::dev::kubectl
