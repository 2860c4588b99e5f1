#include "cluster/providers/k3d/k3d_listing.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "shared/json/json.h"
#include "shared/json/parse.h"

namespace nimbrel::cluster {
namespace {

using nlohmann::json;

// Deeper than any listing k3d prints, by far (the limit every reader of
// another program's JSON keeps); deeper input is refused rather than walked.
constexpr std::size_t kMaxDepth = shared::json::kMaxNesting;

// What a JSON value is, in the library's words ("expected a string, found number").
enum class Found { kNull, kBoolean, kNumber, kString, kObject, kArray, kBinary };

std::string_view FoundName(Found found) {
  static constexpr std::string_view kNames[] = {"null", "boolean", "number", "string", "object", "array", "binary"};
  return kNames[static_cast<int>(found)];
}

// Reads the listing as the parser meets it, straight into the records: no
// document is built, so memory follows the records, not the text, and the
// time is one pass. The first error ends the reading; its text names where
// the value sits ("cluster[1].nodes[0].created: ...").
class ListingReader {
 public:
  explicit ListingReader(std::vector<K3dClusterInfo>& clusters) : clusters_(clusters) {}

  std::optional<shared::Error> error;
  bool syntax_error = false;

  // ---- the parser's events
  bool null() { return scalar(Found::kNull); }
  bool boolean(bool /*value*/) { return scalar(Found::kBoolean); }
  bool number_integer(json::number_integer_t value) {
    number_ = Number{true, value < 0, static_cast<std::uint64_t>(value)};
    return scalar(Found::kNumber);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    number_ = Number{true, false, value};
    return scalar(Found::kNumber);
  }
  bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) {
    number_ = Number{};
    return scalar(Found::kNumber);
  }
  bool string(json::string_t& value) {
    text_ = &value;
    return scalar(Found::kString);
  }
  bool binary(json::binary_t& /*value*/) { return scalar(Found::kBinary); }
  bool start_object(std::size_t /*elements*/) { return open(Found::kObject); }
  bool start_array(std::size_t /*elements*/) { return open(Found::kArray); }
  bool key(json::string_t& name) {
    Frame& top = frames_.back();
    // Copied, not moved: the parser keeps its buffer for the next string,
    // and the key's own room is used again by the next member.
    if (top.kind != Kind::kSkip) top.key.assign(name);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& /*e*/) {
    syntax_error = true;
    return false;
  }

 private:
  // The containers of the listing, and kSkip for values nobody reads.
  enum class Kind { kClusters, kCluster, kNodes, kNode, kLabels, kPorts, kBindings, kBinding, kSkip };
  struct Frame {
    Kind kind;
    std::string key;        // the member being read, in objects
    std::size_t index = 0;  // the element being read, in arrays
    std::size_t skipped = 0;  // nesting inside a skipped value (kSkip only)
  };
  // What the value at the current position is meant to be.
  enum class Slot {
    kIgnored, kListing, kCluster, kNodes, kNode, kLabels, kPorts, kBindings, kBinding,
    kText, kCount, kTime, kLabel
  };
  struct Number {
    bool integer = false;
    bool negative = false;
    std::uint64_t magnitude = 0;  // two's complement bits when negative
  };

  // ---- where the parser is
  Slot slot() const {
    if (frames_.empty()) return Slot::kListing;
    const Frame& top = frames_.back();
    const std::string& key = top.key;
    switch (top.kind) {
      case Kind::kClusters: return Slot::kCluster;
      case Kind::kNodes: return Slot::kNode;
      case Kind::kBindings: return Slot::kBinding;
      case Kind::kLabels: return Slot::kLabel;
      case Kind::kPorts: return Slot::kBindings;
      case Kind::kCluster:
        if (key == "name" || key == "image") return Slot::kText;
        if (key == "serversCount" || key == "serversRunning" || key == "agentsCount" || key == "agentsRunning") {
          return Slot::kCount;
        }
        return key == "nodes" ? Slot::kNodes : Slot::kIgnored;
      case Kind::kNode:
        if (key == "name" || key == "role") return Slot::kText;
        if (key == "created") return Slot::kTime;
        if (key == "runtimeLabels") return Slot::kLabels;
        return key == "portMappings" ? Slot::kPorts : Slot::kIgnored;
      case Kind::kBinding: return key == "HostIp" || key == "HostPort" ? Slot::kText : Slot::kIgnored;
      case Kind::kSkip: return Slot::kIgnored;
    }
    return Slot::kIgnored;
  }

  // The place of the current value, for messages only.
  std::string where() const {
    std::string at;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      switch (frame.kind) {
        case Kind::kClusters: at = fmt::format("cluster[{}]", frame.index); break;
        case Kind::kNodes: at += fmt::format("[{}]", frame.index); break;
        case Kind::kBindings: at += fmt::format("[{}]", frame.index); break;
        case Kind::kLabels:
        case Kind::kPorts: at += fmt::format("[{}]", frame.key); break;
        case Kind::kCluster:
        case Kind::kNode:
        case Kind::kBinding: at += "." + frame.key; break;
        case Kind::kSkip: break;
      }
    }
    return at.empty() ? "cluster list" : at;
  }

  bool fail(std::string_view expected, Found found) {
    error = shared::Error(fmt::format("{}: expected {}, found {}", where(), expected, FoundName(found)));
    return false;
  }

  // A container port given twice counts with its last bindings.
  void forgetBindings(const std::string& container_port) {
    std::erase_if(node().PortMappings,
                  [&](const K3dPortMapping& mapping) { return mapping.ContainerPort == container_port; });
  }

  // The record the current position belongs to.
  K3dClusterInfo& cluster() { return clusters_.back(); }
  K3dNode& node() { return nodes_.back(); }

  // An element or member begins: the record it fills exists from here on,
  // even when the value is null (k3d's null is an empty record).
  void begin(Slot slot) {
    switch (slot) {
      case Slot::kCluster: clusters_.emplace_back(); break;
      case Slot::kNode: nodes_.emplace_back(); break;
      case Slot::kBindings: forgetBindings(frames_.back().key); break;
      case Slot::kBinding:
        node().PortMappings.push_back(K3dPortMapping{frames_[frames_.size() - 2].key, {}, {}});
        break;
      // A key given twice counts once, with its last value.
      case Slot::kNodes:
        cluster().Nodes.clear();
        nodes_.clear();
        break;
      case Slot::kLabels:
        node().APIPortLabel.clear();
        node().APIHostLabel.clear();
        break;
      case Slot::kPorts: node().PortMappings.clear(); break;
      default: break;
    }
  }

  void next() {
    if (!frames_.empty()) ++frames_.back().index;
  }

  bool scalar(Found found) {
    if (!frames_.empty() && frames_.back().kind == Kind::kSkip) return true;
    const Slot at = slot();
    begin(at);
    bool ok = true;
    if (found != Found::kNull) {
      switch (at) {
        case Slot::kIgnored: break;
        case Slot::kListing: ok = fail("an array", found); break;
        case Slot::kCluster:
        case Slot::kNode:
        case Slot::kBinding:
        case Slot::kLabels:
        case Slot::kPorts: ok = fail("an object", found); break;
        case Slot::kNodes:
        case Slot::kBindings: ok = fail("an array", found); break;
        case Slot::kText: ok = text(found, *textField()); break;
        case Slot::kLabel:
          if (found != Found::kString) {
            ok = fail("a string", found);
          } else if (std::string* kept = labelField()) {
            kept->assign(*text_);
          }
          break;
        case Slot::kCount: ok = count(found); break;
        case Slot::kTime: ok = found == Found::kString ? time() : fail("a string", found); break;
      }
    }
    next();
    return ok;
  }

  bool open(Found found) {
    if (!frames_.empty() && frames_.back().kind == Kind::kSkip) {
      if (frames_.size() + ++frames_.back().skipped >= kMaxDepth) return tooDeep();
      return true;
    }
    if (frames_.size() >= kMaxDepth) return tooDeep();
    const Slot at = slot();
    const bool object = found == Found::kObject;
    Kind kind = Kind::kSkip;
    switch (at) {
      case Slot::kIgnored: kind = Kind::kSkip; break;
      case Slot::kListing: kind = Kind::kClusters; break;
      case Slot::kCluster: kind = Kind::kCluster; break;
      case Slot::kNodes: kind = Kind::kNodes; break;
      case Slot::kNode: kind = Kind::kNode; break;
      case Slot::kLabels: kind = Kind::kLabels; break;
      case Slot::kPorts: kind = Kind::kPorts; break;
      case Slot::kBindings: kind = Kind::kBindings; break;
      case Slot::kBinding: kind = Kind::kBinding; break;
      case Slot::kText:
      case Slot::kLabel:
      case Slot::kTime: return fail("a string", found);
      case Slot::kCount: return fail("an integer", found);
    }
    const bool wants_object = kind == Kind::kCluster || kind == Kind::kNode || kind == Kind::kLabels ||
                              kind == Kind::kPorts || kind == Kind::kBinding;
    if (kind != Kind::kSkip && object != wants_object) return fail(wants_object ? "an object" : "an array", found);
    begin(at);
    frames_.push_back(Frame{kind, {}, 0, 0});
    return true;
  }

  bool close() {
    Frame& top = frames_.back();
    if (top.kind == Kind::kSkip && top.skipped > 0) {
      --top.skipped;
      return true;
    }
    // The nodes are collected in a list used again for every cluster and
    // moved into the cluster's own at their number: one block each.
    if (top.kind == Kind::kNodes) {
      cluster().Nodes.assign(std::make_move_iterator(nodes_.begin()), std::make_move_iterator(nodes_.end()));
      nodes_.clear();
    }
    frames_.pop_back();
    next();
    return true;
  }

  bool tooDeep() {
    error = shared::Error(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
    return false;
  }

  std::string* textField() {
    const Frame& top = frames_.back();
    switch (top.kind) {
      case Kind::kCluster: return top.key == "name" ? &cluster().Name : &cluster().Image;
      case Kind::kNode: return top.key == "name" ? &node().Name : &node().Role;
      default: {
        // Inside a binding: the port's key is on the mappings' frame, two below.
        auto& mapping = node().PortMappings.back();
        return top.key == "HostIp" ? &mapping.HostIp : &mapping.HostPort;
      }
    }
  }

  // A node carries a dozen labels (the cluster's join token among them):
  // only the two read from the records are kept.
  std::string* labelField() {
    const std::string& name = frames_.back().key;
    if (name == kK3dAPIPortLabel) return &node().APIPortLabel;
    return name == kK3dAPIHostLabel ? &node().APIHostLabel : nullptr;
  }

  int& countField() {
    K3dClusterInfo& c = cluster();
    const std::string& key = frames_.back().key;
    if (key == "serversCount") return c.ServersCount;
    if (key == "serversRunning") return c.ServersRunning;
    if (key == "agentsCount") return c.AgentsCount;
    return c.AgentsRunning;
  }

  bool text(Found found, std::string& out) {
    if (found != Found::kString) return fail("a string", found);
    out.assign(*text_);  // copied at its size; the parser keeps its buffer
    return true;
  }

  // A count of nodes: an integer from 0 up that fits an int.
  bool count(Found found) {
    if (found != Found::kNumber || !number_.integer) return fail("an integer", found);
    if (number_.negative || number_.magnitude > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      const std::string shown = number_.negative ? std::to_string(static_cast<std::int64_t>(number_.magnitude))
                                                 : std::to_string(number_.magnitude);
      error = shared::Error(fmt::format("{}: number {} out of range", where(), shown));
      return false;
    }
    countField() = static_cast<int>(number_.magnitude);
    return true;
  }

  bool time() {
    auto parsed = ParseRFC3339(*text_);
    if (!parsed) {
      error = shared::Error::Wrapping(fmt::format("{}: {}", where(), parsed.error().message()), parsed.error());
      return false;
    }
    node().Created = *parsed;
    return true;
  }

  std::vector<K3dClusterInfo>& clusters_;
  std::vector<Frame> frames_;
  std::vector<K3dNode> nodes_;  // of the cluster being read
  Number number_;
  json::string_t* text_ = nullptr;
};

// A whole decimal integer ("6550"), nothing else.
std::optional<int> DecimalPort(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> HostPortNumber(std::string_view text) {
  const auto port = DecimalPort(text);
  if (port && *port > 0 && *port <= 65535) return port;
  return std::nullopt;
}

// The host port published for a container port, keyed "80" or else "80/tcp".
int PublishedHostPort(const K3dNode& node, std::string_view container_port, std::string_view with_protocol) {
  for (const std::string_view key : {container_port, with_protocol}) {
    for (const K3dPortMapping& mapping : node.PortMappings) {
      if (mapping.ContainerPort != key) continue;
      if (const auto port = HostPortNumber(mapping.HostPort)) return *port;
    }
  }
  return 0;
}

}  // namespace

shared::Result<std::vector<K3dClusterInfo>> ParseK3dClusterList(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return shared::Fail("unexpected end of JSON input");
  }
  std::vector<K3dClusterInfo> clusters;
  ListingReader reader(clusters);
  json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.error) return shared::Fail(*reader.error);
  if (reader.syntax_error) return shared::Fail("invalid JSON");
  return clusters;
}

ClusterInfo ToClusterInfo(const K3dClusterInfo& cluster) {
  ClusterInfo info;
  info.Name = cluster.Name;
  info.Type = ClusterType(ClusterTypeK3d);
  info.Status = fmt::format("{}/{}", cluster.ServersRunning, cluster.ServersCount);
  // Summed wide: two counts near the top of int must not wrap into a negative total.
  const std::int64_t nodes = std::int64_t{cluster.ServersCount} + cluster.AgentsCount;
  info.NodeCount = static_cast<int>(std::min<std::int64_t>(nodes, std::numeric_limits<int>::max()));
  info.ServersRunning = cluster.ServersRunning;
  info.ServersCount = cluster.ServersCount;
  info.AgentsRunning = cluster.AgentsRunning;
  info.AgentsCount = cluster.AgentsCount;
  for (const K3dNode& node : cluster.Nodes) {
    if (node.Role == "loadbalancer") {
      if (info.HTTPPort == 0) info.HTTPPort = PublishedHostPort(node, "80", "80/tcp");
      if (info.HTTPSPort == 0) info.HTTPSPort = PublishedHostPort(node, "443", "443/tcp");
    }
    if (node.Role != "server") continue;
    if (!IsZero(node.Created) && (IsZero(info.CreatedAt) || Before(node.Created, info.CreatedAt))) {
      info.CreatedAt = node.Created;
    }
    if (info.APIPort == 0) info.APIPort = HostPortNumber(node.APIPortLabel).value_or(0);
    if (info.APIHost.empty()) info.APIHost = node.APIHostLabel;
  }
  return info;
}

std::vector<ClusterInfo> ToClusterInfos(const std::vector<K3dClusterInfo>& clusters) {
  std::vector<ClusterInfo> infos;
  infos.reserve(clusters.size());
  for (const K3dClusterInfo& cluster : clusters) infos.push_back(ToClusterInfo(cluster));
  return infos;
}

std::set<int> ClaimedHostPorts(const std::vector<K3dClusterInfo>& clusters) {
  std::set<int> ports;
  for (const K3dClusterInfo& cluster : clusters) {
    for (const K3dNode& node : cluster.Nodes) {
      if (node.Role != "server" && node.Role != "loadbalancer") continue;
      if (const auto port = DecimalPort(node.APIPortLabel)) ports.insert(*port);
      for (const K3dPortMapping& mapping : node.PortMappings) {
        if (const auto port = DecimalPort(mapping.HostPort)) ports.insert(*port);
      }
    }
  }
  return ports;
}

}  // namespace nimbrel::cluster
