#pragma once

// The few pieces of the D-Bus wire protocol that one method call on the
// system bus needs: the bus address, the method call's bytes, and the replies
// read back. Portable logic with no system call, so that it is tested (and
// fuzzed) on every platform; the socket itself is os/system_bus_posix.

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nocto::dbus {

// Where the system bus is when DBUS_SYSTEM_BUS_ADDRESS does not say.
inline constexpr std::string_view kDefaultSystemBusAddress =
    "unix:path=/run/dbus/system_bus_socket";

// A Unix socket named by a bus address: a file system path, or a name in the
// abstract namespace (without its leading NUL).
struct SocketAddress {
  std::string path;
  bool abstract = false;

  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// The Unix sockets of a bus address ("unix:path=/run/dbus/x,guid=..." and
// more entries after ';'), in order, with their %XX escapes decoded. Entries
// of other transports (tcp, launchd, ...) are left out; an entry that cannot
// be read (a bad escape, no path, two paths) makes the whole address
// invalid, and so does an address with no Unix socket: nullopt then.
std::optional<std::vector<SocketAddress>> unix_sockets(std::string_view address);

// The first line of the EXTERNAL authentication for a user id, with the NUL
// byte every client starts with: "\0AUTH EXTERNAL 31303030\r\n" for 1000.
std::string external_auth_line(std::uint32_t uid);

// A dictionary of string keys and byte values, sent as "a{sv}" with each
// value a variant of "y" (a notification's hints).
using ByteHints = std::vector<std::pair<std::string, std::uint8_t>>;

// One argument of a call, by its D-Bus type: s, u, i, b, as, a{sv}.
using Argument = std::variant<std::string, std::uint32_t, std::int32_t, bool,
                              std::vector<std::string>, ByteHints>;

// The argument's type signature ("s", "u", "i", "b", "as", "a{sv}").
std::string_view signature_of(const Argument& argument);

// A method call and its arguments.
struct MethodCall {
  std::string_view destination;
  std::string_view path;
  std::string_view interface;
  std::string_view member;
  std::vector<Argument> arguments;
};

// The call's bytes (little-endian) with the given serial (not 0). Nothing
// when a name or a string is not valid UTF-8 or holds a NUL byte, which the
// bus would answer by dropping the connection.
std::optional<std::string> marshal_method_call(const MethodCall& call, std::uint32_t serial);

enum class MessageType : std::uint8_t {
  method_call = 1,
  method_return = 2,
  error = 3,
  signal = 4,
};

// The largest message read back. The replies Nocto waits for are a few
// hundred bytes; a bigger one is treated as a broken stream rather than
// buffered.
inline constexpr std::size_t kMaxMessageSize = 1 << 20;

// How many bytes the message at the start of data takes, once its first 16
// bytes are there (nullopt before). An error when those bytes cannot begin a
// message or announce one over kMaxMessageSize.
Result<std::optional<std::size_t>, std::string> message_size(std::string_view data);

// A message read back, with what a caller needs of its header.
struct Message {
  MessageType type = MessageType::signal;
  std::uint32_t serial = 0;
  std::optional<std::uint32_t> reply_serial;
  std::string error_name;
  // The header's names, empty when the message has none (a reply has no
  // member; the bus itself sends with no sender on a peer connection).
  std::string path;
  std::string interface;
  std::string member;
  std::string sender;
  std::string signature;
  // How many descriptors came with the message.
  std::uint32_t unix_fds = 0;
  // The body, still in the message's byte order.
  std::string body;
  bool big_endian = false;
};

// Reads exactly one whole message (message_size bytes). Every offset and
// length is checked against the bytes there are; a message that breaks the
// protocol's rules, or leaves out a header field its type requires, is an
// error that says what was wrong.
Result<Message, std::string> parse_message(std::string_view bytes);

// The body's first argument when it is a string (an error reply's message);
// nullopt otherwise.
std::optional<std::string> first_string(const Message& message);

// The body's two arguments when it is exactly an unsigned 32-bit number and
// a string (a notification's ActionInvoked).
std::optional<std::pair<std::uint32_t, std::string>> uint32_and_string(const Message& message);

// The body's first argument when it is a descriptor: its index among the
// descriptors that came with the message (checked against unix_fds).
std::optional<std::uint32_t> first_unix_fd(const Message& message);

// The body's first argument when it is an unsigned 32-bit number.
std::optional<std::uint32_t> first_uint32(const Message& message);

// The body's first argument when it is an object path (a reply that names an
// object, such as a session).
std::optional<std::string> first_object_path(const Message& message);

// One entry of an array of (ssssuu) structures: four strings, two numbers.
struct FourStringsTwoNumbers {
  std::string s1, s2, s3, s4;
  std::uint32_t u1 = 0;
  std::uint32_t u2 = 0;

  friend bool operator==(const FourStringsTwoNumbers&, const FourStringsTwoNumbers&) = default;
};

// The body's first argument when it is an a(ssssuu) (logind's inhibitor
// list): every entry, checked against the bytes there are; nullopt when the
// body is not that or breaks the protocol.
std::optional<std::vector<FourStringsTwoNumbers>> first_ssssuu_array(const Message& message);

}  // namespace nocto::dbus
