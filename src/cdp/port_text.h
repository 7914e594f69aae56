// Reading a TCP port number from text, as both the WebSocket address and the browser's port file
// hold it: an optional leading '+', then decimal digits only, at most 65535.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

struct PortText {
  std::optional<std::uint16_t> port;
  std::string fault;  // why it is not a port, when `port` is empty
};

PortText parse_port_text(std::string_view text);

}  // namespace lf
