// Cluster provider speed: host-port allocation against a plain C probe loop,
// and reading plus rendering the cluster listing as it grows.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cluster/providers/k3d/k3d_listing.h"
#include "shared/json/json.h"
#include "cluster/providers/k3d/port_allocator.h"
#include "cluster/providers/k3d/port_probe.h"
#include "cluster/ui/display_service.h"
#include "peak_memory.h"

namespace {

using namespace nimbrel::cluster;

// Holds every port the allocator may try except the last of each search
// range, so every role probes its preferred port, its alternative and its
// whole range: the worst case that still succeeds.
class HeldPorts {
 public:
  HeldPorts() {
    std::vector<int> ports;
    for (const PortRole& role : kPortRoles) {
      ports.push_back(role.preferred);
      for (int p = role.alternative; p <= role.alternative + kPortSearchSpan; ++p) ports.push_back(p);
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    // The HTTP and HTTPS ranges overlap, so the free ends are left out last.
    for (const int port : ports) {
      const bool range_end = std::any_of(kPortRoles.begin(), kPortRoles.end(), [port](const PortRole& role) {
        return port == role.alternative + kPortSearchSpan;
      });
      if (!range_end) Hold(port);
    }
  }
  ~HeldPorts() {
    for (const int fd : fds_) ::close(fd);
  }
  HeldPorts(const HeldPorts&) = delete;
  HeldPorts& operator=(const HeldPorts&) = delete;

 private:
  void Hold(int port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0) {
      fds_.push_back(fd);
    } else {
      ::close(fd);  // already taken by someone else: just as busy
    }
  }
  std::vector<int> fds_;
};

// The same probe as the allocator's, written as plain C.
int c_probe(int port) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  const int on = 1;
  const int off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  struct sockaddr_in6 address;
  memset(&address, 0, sizeof address);
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  address.sin6_port = htons((uint16_t)port);
  int ok = bind(fd, (struct sockaddr*)&address, sizeof address) == 0 && listen(fd, 1) == 0;
  close(fd);
  return ok;
}

void BM_FindAvailablePorts_WorstCase(benchmark::State& state) {
  const HeldPorts held;
  SocketPortProbe probe;
  for (auto _ : state) {
    auto ports = FindAvailablePorts(3, {}, probe);
    if (!ports) state.SkipWithError(ports.error().message().c_str());
    benchmark::DoNotOptimize(ports);
  }
}
BENCHMARK(BM_FindAvailablePorts_WorstCase)->Unit(benchmark::kMillisecond);

void BM_PlainCProbeLoop_WorstCase(benchmark::State& state) {
  const HeldPorts held;
  for (auto _ : state) {
    int taken[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const PortRole role = kPortRoles[static_cast<std::size_t>(i)];
      int candidates[2] = {role.preferred, role.alternative};
      for (int c = 0; c < 2 && taken[i] == 0; ++c) {
        if (c_probe(candidates[c])) taken[i] = candidates[c];
      }
      for (int p = role.alternative + 1; p <= role.alternative + kPortSearchSpan && taken[i] == 0; ++p) {
        if ((i < 1 || p != taken[0]) && (i < 2 || p != taken[1]) && c_probe(p)) taken[i] = p;
      }
    }
    benchmark::DoNotOptimize(taken);
  }
}
BENCHMARK(BM_PlainCProbeLoop_WorstCase)->Unit(benchmark::kMillisecond);

std::string Listing(int clusters) {
  std::string json = "[";
  for (int i = 0; i < clusters; ++i) {
    if (i > 0) json += ",";
    json += fmt::format(
        R"({{"name":"cluster-{0}","network":"k3d-cluster-{0}","serversCount":1,"serversRunning":1,"agentsCount":3,)"
        R"("agentsRunning":3,"image":"rancher/k3s:v1.31.5-k3s1","nodes":[)"
        R"({{"name":"k3d-cluster-{0}-server-0","role":"server","created":"2024-05-01T10:{1:02}:00.123456789Z",)"
        R"("runtimeLabels":{{"k3d.cluster":"cluster-{0}","k3d.server.api.port":"{2}"}}}},)"
        R"({{"name":"k3d-cluster-{0}-agent-0","role":"agent","created":"2024-05-01T10:00:00Z"}},)"
        R"({{"name":"k3d-cluster-{0}-agent-1","role":"agent","created":"2024-05-01T10:00:00Z"}},)"
        R"({{"name":"k3d-cluster-{0}-agent-2","role":"agent","created":"2024-05-01T10:00:00Z"}},)"
        R"({{"name":"k3d-cluster-{0}-serverlb","role":"loadbalancer","created":"2024-05-01T10:00:00+02:00",)"
        R"("portMappings":{{"80/tcp":[{{"HostIp":"0.0.0.0","HostPort":"{3}"}}],"443/tcp":[{{"HostIp":"0.0.0.0","HostPort":"{4}"}}]}}}}]}})",
        i, i % 60, 6550 + i, 8080 + i, 8443 + i);
  }
  return json + "]";
}

void BM_ParseListing(benchmark::State& state) {
  const std::string json = Listing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto listing = ParseK3dClusterList(json);
    auto infos = ToClusterInfos(*listing);
    benchmark::DoNotOptimize(infos);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseListing)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The JSON library's own pass over the same listings, building nothing: the
// floor the listing's growth is judged against. Both grow faster than the
// input once it no longer fits the processor's cache.
void BM_AcceptListing(benchmark::State& state) {
  const std::string json = Listing(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::accept(json));
}
BENCHMARK(BM_AcceptListing)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Peak memory of reading a large listing into cluster records: the growth
// over the listing's size, the listing itself excluded.
void BM_ParseListingPeak(benchmark::State& state) {
  const auto clusters = static_cast<std::size_t>(state.range(0));
  const std::string json = Listing(static_cast<int>(clusters));
  for (auto _ : state) {
    const auto grown_kib = PeakGrowthKiB([&] {
      auto listing = ParseK3dClusterList(json);
      return listing && ToClusterInfos(*listing).size() == clusters;
    });
    if (!grown_kib) return state.SkipWithError("parse failed");
    state.counters["input_MiB"] = static_cast<double>(json.size()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(*grown_kib) / 1024.0;
    state.counters["peak_per_input"] = static_cast<double>(*grown_kib) * 1024.0 / static_cast<double>(json.size());
  }
}
BENCHMARK(BM_ParseListingPeak)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseAndRenderListing(benchmark::State& state) {
  const std::string json = Listing(static_cast<int>(state.range(0)));
  const ui::DisplayService display;
  for (auto _ : state) {
    auto listing = ParseK3dClusterList(json);
    std::vector<ui::ClusterDisplayInfo> rows;
    for (const ClusterInfo& info : ToClusterInfos(*listing)) {
      rows.push_back({info.Name, info.Type, info.Status, info.NodeCount, info.CreatedAt, {}});
    }
    auto table = display.RenderClusterList(rows);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_ParseAndRenderListing)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
