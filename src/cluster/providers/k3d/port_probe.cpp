#include "cluster/providers/k3d/port_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "shared/files/unique_fd.h"

namespace nimbrel::cluster {
namespace {

// Listening on all addresses, the way k3d's Docker will: an IPv6 socket that
// also takes IPv4 where the machine has IPv6, plain IPv4 otherwise.
// SO_REUSEADDR, as servers set it, so a port lingering in TIME_WAIT counts as
// free while any socket listening on it (on any address) counts as taken.
bool TryListen(int family, int port) {
  const shared::files::UniqueFd socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return false;
  const int fd = socket.get();
  const int on = 1;
  const int off = 0;
  // Without these options the probe would not ask what the server will ask:
  // a port it cannot check is not offered.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return false;
  bool ok = false;
  if (family == AF_INET6) {
    if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  return ok && ::listen(fd, 1) == 0;
}

bool HasIPv6() {
  static const bool kHas = [] {
    return shared::files::UniqueFd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)).valid();
  }();
  return kHas;
}

}  // namespace

bool SocketPortProbe::IsPortAvailable(int port) {
  if (port < 0 || port > 65535) return false;
  return TryListen(HasIPv6() ? AF_INET6 : AF_INET, port);
}

std::shared_ptr<PortProbe> NewSocketPortProbe() { return std::make_shared<SocketPortProbe>(); }

}  // namespace nimbrel::cluster
