/*
 * Tests how host ports are chosen for a cluster, both through the probe that tries real sockets
 * and through the allocator that is handed a probe. The table cases and the worst case use a probe
 * built from a fixed set of busy ports, so their results don't depend on the machine. Claimed
 * ports go to the allocator separately, since nothing needs to be listening on them. The other two
 * tests hold real loopback listeners, which are closed when their owner leaves scope.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cluster/providers/k3d/port_allocator.h"
#include "cluster/providers/k3d/port_probe.h"
#include "unit/cluster/busy_ports.h"

namespace nimbrel::cluster {
namespace {

using testing::BusyPorts;

// A listening socket on 127.0.0.1, held for the test's lifetime.
class HeldPort {
 public:
  // Port 0 lets the kernel choose.
  static std::optional<HeldPort> Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // getsockname comes last because it overwrites address with the bound port, which is how a
    // request for port 0 learns the kernel's choice. On failure fd is closed by hand, as no
    // HeldPort owns it yet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    return HeldPort(fd, ntohs(address.sin_port));
  }
  // The source is left with -1, so the descriptor is closed once even though Listen moves the
  // object into its optional.
  HeldPort(HeldPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}
  HeldPort& operator=(HeldPort&&) = delete;
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int port() const { return port_; }

 private:
  HeldPort(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

std::set<int> Range(int from, int to) {
  std::set<int> ports;
  for (int p = from; p <= to; ++p) ports.insert(p);
  return ports;
}

std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(SocketPortProbe, HeldPortIsTakenAndFreedPortIsAvailable) {
  SocketPortProbe probe;
  int port = 0;
  {
    auto held = HeldPort::Listen(0);
    ASSERT_TRUE(held);
    port = held->port();
    // Held on loopback only, yet a listener on all addresses would clash.
    EXPECT_FALSE(probe.IsPortAvailable(port));
  }
  EXPECT_TRUE(probe.IsPortAvailable(port));
  // Both values lie just outside 16 bits: cast to uint16_t they would wrap to 65535 and 0, and
  // binding to 0 succeeds on any free port.
  EXPECT_FALSE(probe.IsPortAvailable(-1));
  EXPECT_FALSE(probe.IsPortAvailable(65536));
}

struct AllocationCase {
  std::string name;
  int count;
  std::set<int> busy;
  std::set<int> claimed;
  std::vector<int> want;  // empty: an error
  std::string error;
};

class FindAvailablePortsTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(FindAvailablePortsTest, Table) {
  const auto& c = GetParam();
  BusyPorts probe(c.busy);
  const auto got = FindAvailablePorts(c.count, c.claimed, probe);
  // The error text decides the branch, not want: the case None asks for 0 ports and succeeds with
  // an empty list.
  if (c.error.empty()) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
  }
}

// Results are in role order. In BusyMixedWithClaimed, 80 and 8080 are claimed and 8081 to 8100 are
// busy, so the second role gets 8101 while the others keep 6550 and 443.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindAvailablePortsTest,
    ::testing::Values(
        AllocationCase{"AllPreferredFree", 3, {}, {}, {6550, 80, 443}, ""},
        // Another cluster's server label and load balancer claim 6550 and 80,
        // even though nothing listens on them right now.
        AllocationCase{"ClaimedByOtherCluster", 3, {}, {6550, 80}, {6551, 8080, 443}, ""},
        AllocationCase{"BusyPreferredAndAlternative", 3, {80, 8080}, {}, {6550, 8081, 443}, ""},
        AllocationCase{"BusyMixedWithClaimed", 3, Range(8081, 8100), {80, 8080}, {6550, 8101, 443}, ""},
        AllocationCase{"LastOfRange", 3, Range(6550, 7549), {}, {7550, 80, 443}, ""},
        AllocationCase{"ApiRangeExhausted", 3, Range(6551, 7550), {6550}, {},
                       "could not find available port for index 0"},
        AllocationCase{"HttpsRangeExhausted", 3, Union({443}, Range(8443, 9442)), {}, {},
                       "could not find available port for index 2"},
        // The HTTP search runs through 8443: HTTPS must not get the same port.
        AllocationCase{"NoPortTwice", 3, Union({80, 443}, Range(8080, 8442)), {}, {6550, 8443, 8444}, ""},
        AllocationCase{"FewerRoles", 2, {}, {}, {6550, 80}, ""},
        AllocationCase{"None", 0, {}, {}, {}, ""},
        AllocationCase{"MoreThanRoles", 4, {}, {}, {}, "could not find 4 available ports"}),
    [](const ::testing::TestParamInfo<AllocationCase>& param_info) { return param_info.param.name; });

TEST(FindAvailablePorts, WorstCaseProbesEveryPortOfEveryRangeOnce) {
  const std::set<int> busy =
      Union(Union(Range(6550, 7550), Union({80}, Range(8080, 9079))), Union({443}, Range(8443, 9442)));
  BusyPorts probe(busy);
  EXPECT_FALSE(FindAvailablePorts(3, {}, probe));
  // 6550 to 7550 inclusive is 1001 ports: the preferred one and 1000 alternatives, each probed
  // once.
  EXPECT_EQ(probe.probes, 1001);  // stops at the first role
}

TEST(FindAvailablePorts, RealSocketsHeldOnPreferredAndAlternative) {
  auto preferred = HeldPort::Listen(6550);
  auto alternative = HeldPort::Listen(6551);
  if (!preferred || !alternative) GTEST_SKIP() << "6550/6551 are in use on this machine";
  SocketPortProbe probe;
  const auto got = FindAvailablePorts(1, {}, probe);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 1u);
  // Other programs may hold ports from 6552 on, so only the bounds of the range can be asserted.
  EXPECT_GE(got->at(0), 6552);
  EXPECT_LE(got->at(0), 7550);
}

}  // namespace
}  // namespace nimbrel::cluster
