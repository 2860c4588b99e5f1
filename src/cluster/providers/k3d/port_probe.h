#pragma once
// Whether a TCP port can be listened on right now. Behind an interface so
// port allocation is testable without depending on what the machine holds.

#include <memory>

namespace nimbrel::cluster {

class PortProbe {
 public:
  virtual ~PortProbe() = default;
  virtual bool IsPortAvailable(int port) = 0;
};

// Binds a listening TCP socket on all local addresses and closes it at once.
class SocketPortProbe final : public PortProbe {
 public:
  bool IsPortAvailable(int port) override;
};

std::shared_ptr<PortProbe> NewSocketPortProbe();

}  // namespace nimbrel::cluster
