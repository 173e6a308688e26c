// The D-Bus messages read back from the system bus, and the calls written to
// it. Whatever the bytes, reading never goes past them (the sanitizers see
// to that) and what is accepted keeps the protocol's rules; a call written
// from any strings reads back as that call; a bus address gives only
// sockets with a name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "os/dbus_wire.hpp"

using namespace nocto;
using namespace nocto::dbus;

namespace {

std::uint32_t u32_at(std::string_view bytes, std::size_t at, bool big) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t from = big ? at + i : at + 3 - i;
    value = (value << 8) | static_cast<unsigned char>(bytes[from]);
  }
  return value;
}

void check_reading(std::string_view data) {
  const auto size = message_size(data);
  if (!size) {
    return;
  }
  if (!size.value()) {
    FUZZ_CHECK(data.size() < 16);
    return;
  }
  const std::size_t total = *size.value();
  FUZZ_CHECK(total >= 16 && total <= kMaxMessageSize);
  if (data.size() != total) {
    FUZZ_CHECK(!parse_message(data));
  }
  if (data.size() < total) {
    return;
  }
  const std::string_view bytes = data.substr(0, total);
  const Result<Message, std::string> parsed = parse_message(bytes);
  if (!parsed) {
    return;
  }
  const Message& m = parsed.value();
  FUZZ_CHECK(m.big_endian == (bytes[0] == 'B'));
  FUZZ_CHECK(m.serial != 0 && m.serial == u32_at(bytes, 8, m.big_endian));
  FUZZ_CHECK(m.body.size() == u32_at(bytes, 4, m.big_endian));
  FUZZ_CHECK(bytes.substr(total - m.body.size()) == m.body);
  FUZZ_CHECK(!m.signature.empty() || m.body.empty());
  if (m.type == MessageType::method_return || m.type == MessageType::error) {
    FUZZ_CHECK(m.reply_serial.has_value() && *m.reply_serial != 0);
  }
  if (m.type == MessageType::error) {
    FUZZ_CHECK(!m.error_name.empty());
  }
  if (const auto index = first_unix_fd(m)) {
    FUZZ_CHECK(*index < m.unix_fds);
  }
  if (const auto text = first_string(m)) {
    FUZZ_CHECK(text->find('\0') == std::string::npos && is_valid_utf8(*text));
    FUZZ_CHECK(text->size() + 5 <= m.body.size());
  }
}

// The input cut at 0x01 bytes: a serial, then path, member and arguments.
void check_writing(std::string_view data) {
  if (data.size() < 4) {
    return;
  }
  const std::uint32_t serial = u32_at(data, 0, false);
  std::vector<std::string_view> parts;
  std::string_view rest = data.substr(4);
  while (parts.size() < 8) {
    const std::size_t cut = rest.find('\x01');
    parts.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(cut + 1);
  }
  parts.resize(std::max<std::size_t>(parts.size(), 2));
  const MethodCall call{"org.freedesktop.login1", parts[0], "org.freedesktop.login1.Manager",
                        parts[1], std::vector<std::string_view>(parts.begin() + 2, parts.end())};
  const std::optional<std::string> bytes = marshal_method_call(call, serial);
  bool sendable = serial != 0 && !call.path.empty() && !call.member.empty();
  for (const std::string_view text : parts) {
    sendable = sendable && text.find('\0') == std::string_view::npos && is_valid_utf8(text);
  }
  FUZZ_CHECK(bytes.has_value() == sendable);
  if (!bytes) {
    return;
  }
  const auto size = message_size(*bytes);
  FUZZ_CHECK(size && size.value() && *size.value() == bytes->size());
  const Result<Message, std::string> parsed = parse_message(*bytes);
  FUZZ_CHECK(parsed);
  FUZZ_CHECK(parsed.value().type == MessageType::method_call);
  FUZZ_CHECK(parsed.value().serial == serial);
  FUZZ_CHECK(parsed.value().signature == std::string(call.arguments.size(), 's'));
  if (!call.arguments.empty()) {
    FUZZ_CHECK(first_string(parsed.value()) == std::string(call.arguments[0]));
  }
}

void check_address(std::string_view data) {
  const auto sockets = unix_sockets(data);
  if (!sockets) {
    return;
  }
  FUZZ_CHECK(!sockets->empty());
  for (const SocketAddress& socket : *sockets) {
    FUZZ_CHECK(!socket.path.empty() && socket.path.find('\0') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_reading(text);
  check_writing(text);
  check_address(text);
  return 0;
}
