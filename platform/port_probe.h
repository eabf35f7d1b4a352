// Whether something on this machine takes connections on a TCP port.
#ifndef PLATFORM_PORT_PROBE_H_
#define PLATFORM_PORT_PROBE_H_

// Whether a TCP connection to 127.0.0.1:`port` is accepted within
// `timeout_ms` milliseconds; it is closed again at once, having sent
// nothing. False for a port outside 1 to 65535. REQUIRES: timeout_ms >= 0.
bool Loopback_Port_Answers(int port, int timeout_ms);

#endif  // PLATFORM_PORT_PROBE_H_
