// Limits of the local socket that joins corvella-mcp to the running application. Both ends (the
// client in bridge/request.h and the application's bridge server) use these same values.
#pragma once

#include <cstddef>
#include <sys/un.h>

namespace corvella_mcp::bridge {

// The longest socket path that fits sockaddr_un::sun_path together with its terminating NUL.
// Linux would also accept a 108-byte path without the NUL, but such an address is not a C string
// and cannot be passed on reliably, so both ends refuse it.
inline constexpr std::size_t max_socket_path_bytes = sizeof(sockaddr_un::sun_path) - 1;
static_assert(max_socket_path_bytes == 107);

// One line, its "\n" included, in either direction on the socket and on corvella-mcp's standard
// input: 512 KiB.
inline constexpr std::size_t max_line_bytes = 524'288;

// Socket reads go through a buffer of this size.
inline constexpr std::size_t read_buffer_bytes = 8'192;

} // namespace corvella_mcp::bridge
