/*
 * Probes a loopback TCP port with a non-blocking connect bounded by a steady-clock deadline.
 * Loopback_Port_Answers starts the connection. When it does not complete at once, Connected_By
 * polls for writability and then reads the socket's pending error to tell an accepted connection
 * from a refused one.
 */
#include "platform/port_probe.h"

#include "text/require.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

typedef std::chrono::steady_clock Clock;

// Waits until the connection started on `fd` is made or refused, or the
// deadline passes.
bool Connected_By(int fd, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out again on each turn, so a poll retried after EINTR does not
    // restart the full timeout. A deadline already past gives 0, one poll that does not wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched = {fd, POLLOUT, 0};
    const int ready = poll(&watched, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    // Writability only means the attempt has ended; SO_ERROR is 0 when the connection was
    // accepted.
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
}

}  // namespace

bool Loopback_Port_Answers(int port, int timeout_ms) {
  REQUIRE(timeout_ms >= 0);
  if (port < 1 || port > 65535) return false;
  // The deadline is taken before the socket is made, so the timeout covers the whole probe.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int started = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // After EINTR the connection still proceeds on its own, so it is waited for just like
  // EINPROGRESS.
  const bool answered =
      started == 0 || ((errno == EINPROGRESS || errno == EINTR) && Connected_By(fd, deadline));
  close(fd);
  return answered;
}
