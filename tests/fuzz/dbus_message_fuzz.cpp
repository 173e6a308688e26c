// The D-Bus messages read back from a bus, and the calls written to it.
// Whatever the bytes, reading never goes past them (the sanitizers see to
// that) and what is accepted keeps the protocol's rules, its limit on nesting
// among them, however the levels are made of variants, structs and arrays; a
// call written from any arguments reads back as that call; a bus address
// gives only sockets with a name. A signal's names and its two arguments
// (a notification's answer) are read from inside the message.

#include "base/utf8.hpp"
#include "fuzz_check.hpp"
#include "os/dbus/dbus_wire.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
  // Every text of an inhibitor list is clean, and the entries together
  // take no more bytes than the body has (each at least 24 plus its text).
  if (const auto entries = first_ssssuu_array(m)) {
    std::size_t least = 0;
    for (const FourStringsTwoNumbers& entry : *entries) {
      for (const std::string* text : {&entry.s1, &entry.s2, &entry.s3, &entry.s4}) {
        FUZZ_CHECK(text->find('\0') == std::string::npos && is_valid_utf8(*text));
        least += text->size() + 5;
      }
      least += 8;
    }
    FUZZ_CHECK(least + 4 <= m.body.size());
  }
  // The header's names are what the bytes hold, whole and clean.
  for (const std::string* name : {&m.path, &m.interface, &m.member, &m.sender}) {
    FUZZ_CHECK(name->find('\0') == std::string::npos && is_valid_utf8(*name));
    FUZZ_CHECK(name->empty() || bytes.substr(16).find(*name) != std::string_view::npos);
  }
  if (const auto action = uint32_and_string(m)) {
    // A notification's ActionInvoked: exactly "us", both inside the body.
    FUZZ_CHECK(m.signature == "us");
    FUZZ_CHECK(action->first == first_uint32(m));
    FUZZ_CHECK(action->second.find('\0') == std::string::npos && is_valid_utf8(action->second));
    FUZZ_CHECK(4 + 4 + action->second.size() + 1 <= m.body.size());
  }
}

// A little-endian message read by the D-Bus wire format, apart from the
// program's own reader: every header field with its type, and the body by its
// signature for the types a call is written with (s, u, i, b, as, a{sv} with
// byte values). Padding must be zeros and every length must
// land exactly; ok is false at the first thing out of place.
class CallReader {
 public:
  explicit CallReader(std::string_view bytes) : bytes_(bytes) {}

  struct Field {
    char type;
    std::string value;
  };

  bool ok = true;
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint8_t version = 0;
  std::uint32_t serial = 0;
  // Each header field by its code, and how many times each came.
  std::map<std::uint8_t, Field> fields;
  std::map<std::uint8_t, int> field_counts;
  std::vector<Argument> arguments;

  void read() {
    if (bytes_.size() < 16 || bytes_[0] != 'l') {
      ok = false;
      return;
    }
    at_ = 1;
    type = u8();
    flags = u8();
    version = u8();
    const std::uint32_t body_length = u32();
    serial = u32();
    const std::uint32_t fields_length = u32();
    const std::size_t fields_end = at_ + fields_length;
    while (ok && at_ < fields_end) {
      align(8);
      const std::uint8_t code = u8();
      const std::string field_type = signature();
      Field field{field_type.size() == 1 ? field_type[0] : '?', {}};
      if (field.type == 'g') {
        field.value = signature();
      } else if (field.type == 's' || field.type == 'o') {
        field.value = text();
      } else {
        ok = false;
      }
      ++field_counts[code];
      fields[code] = field;
    }
    ok = ok && at_ == fields_end;
    align(8);
    ok = ok && bytes_.size() - at_ == body_length;
    const auto sig = fields.find(8);
    const std::string whole_signature = sig == fields.end() ? std::string() : sig->second.value;
    std::string_view body_signature = whole_signature;
    while (ok && !body_signature.empty()) {
      body_signature = argument(body_signature);
    }
    ok = ok && at_ == bytes_.size();
  }

 private:
  bool has(std::size_t n) {
    ok = ok && bytes_.size() - at_ >= n;
    return ok;
  }
  void align(std::size_t n) {
    while (ok && at_ % n != 0) {
      ok = has(1) && bytes_[at_++] == '\0';
    }
  }
  std::uint8_t u8() { return has(1) ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  std::uint32_t u32() {
    align(4);
    if (!has(4)) {
      return 0;
    }
    const std::uint32_t value = u32_at(bytes_, at_, false);
    at_ += 4;
    return value;
  }
  std::string counted(std::size_t length) {
    if (!has(length + 1) || bytes_[at_ + length] != '\0') {
      ok = false;
      return {};
    }
    std::string value(bytes_.substr(at_, length));
    at_ += length + 1;
    return value;
  }
  std::string text() { return counted(u32()); }
  std::string signature() { return counted(u8()); }

  // Reads one argument of the signature's first type; the rest of it.
  std::string_view argument(std::string_view sig) {
    if (sig.starts_with("s")) {
      arguments.emplace_back(text());
      return sig.substr(1);
    }
    if (sig.starts_with("u")) {
      arguments.emplace_back(u32());
      return sig.substr(1);
    }
    if (sig.starts_with("i")) {
      arguments.emplace_back(static_cast<std::int32_t>(u32()));
      return sig.substr(1);
    }
    if (sig.starts_with("b")) {
      const std::uint32_t value = u32();
      ok = ok && value <= 1;
      arguments.emplace_back(value == 1);
      return sig.substr(1);
    }
    if (sig.starts_with("as")) {
      const std::uint32_t length = u32();
      const std::size_t end = at_ + length;
      std::vector<std::string> texts;
      while (ok && at_ < end) {
        texts.push_back(text());
      }
      ok = ok && at_ == end;
      arguments.emplace_back(std::move(texts));
      return sig.substr(2);
    }
    if (sig.starts_with("a{sv}")) {
      const std::uint32_t length = u32();
      align(8);
      const std::size_t end = at_ + length;
      ByteHints hints;
      while (ok && at_ < end) {
        align(8);
        std::string key = text();
        ok = ok && signature() == "y";
        hints.emplace_back(std::move(key), u8());
      }
      ok = ok && at_ == end;
      arguments.emplace_back(std::move(hints));
      return sig.substr(5);
    }
    ok = false;
    return {};
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The input cut at 0x01 bytes: a serial, then path, member and arguments.
// What is written reads back as the call, field by field and argument by
// argument, both through the program's reader and as the protocol lays it
// out.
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
  // The strings as they come, then one argument of every other type made
  // from them: u and i from the serial, b from its low bit, as from all the
  // strings, a{sv} from each with its length as the byte.
  std::vector<Argument> arguments;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    arguments.emplace_back(std::string(parts[i]));
  }
  std::vector<std::string> all(parts.begin(), parts.end());
  ByteHints hints;
  for (const std::string_view part : parts) {
    hints.emplace_back(std::string(part), static_cast<std::uint8_t>(part.size()));
  }
  const bool typed = (serial & 2) != 0;
  if (typed) {
    arguments.insert(arguments.end(),
                     {serial, static_cast<std::int32_t>(serial), (serial & 1) != 0, all, hints});
  }
  const MethodCall call{"org.freedesktop.login1", parts[0], "org.freedesktop.login1.Manager",
                        parts[1], arguments};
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
  const std::string strings(parts.size() - 2, 's');
  const std::string signature = typed ? strings + "uibasa{sv}" : strings;
  FUZZ_CHECK(parsed.value().signature == signature);
  if (parts.size() > 2) {
    FUZZ_CHECK(first_string(parsed.value()) == std::string(parts[2]));
  } else if (typed) {
    FUZZ_CHECK(first_uint32(parsed.value()) == serial);
  }

  CallReader read(*bytes);
  read.read();
  FUZZ_CHECK(read.ok);
  FUZZ_CHECK(read.type == static_cast<std::uint8_t>(MessageType::method_call));
  FUZZ_CHECK(read.flags == 0 && read.version == 1 && read.serial == serial);
  // Path, interface, member, destination and signature, once each and
  // nothing else; a call without arguments has no signature field.
  std::map<std::uint8_t, CallReader::Field> fields{{1, {'o', std::string(call.path)}},
                                                   {2, {'s', std::string(call.interface)}},
                                                   {3, {'s', std::string(call.member)}},
                                                   {6, {'s', std::string(call.destination)}}};
  if (!signature.empty()) {
    fields[8] = {'g', signature};
  }
  FUZZ_CHECK(read.fields.size() == fields.size());
  for (const auto& [code, field] : fields) {
    const auto found = read.fields.find(code);
    FUZZ_CHECK(found != read.fields.end() && read.field_counts[code] == 1);
    FUZZ_CHECK(found->second.type == field.type && found->second.value == field.value);
  }
  FUZZ_CHECK(read.arguments == arguments);
}

// The static depth of a signature's first complete type: 0 for a basic
// type, one more than its deepest member for a container; nullopt when it
// holds a variant, whose depth comes from the bytes.
std::optional<int> static_depth(std::string_view sig, std::size_t& at) {
  if (at >= sig.size()) {
    return std::nullopt;
  }
  const char code = sig[at++];
  if (code == 'v') {
    return std::nullopt;
  }
  if (code == 'a') {
    const std::optional<int> element = static_depth(sig, at);
    return element ? std::optional<int>(*element + 1) : std::nullopt;
  }
  if (code == '(' || code == '{') {
    const char close = code == '(' ? ')' : '}';
    int deepest = 0;
    while (at < sig.size() && sig[at] != close) {
      const std::optional<int> member = static_depth(sig, at);
      if (!member) {
        return std::nullopt;
      }
      deepest = std::max(deepest, *member);
    }
    ++at;
    return deepest + 1;
  }
  return 0;
}

// An unknown header field: as many variants within variants as the first
// byte says, then the rest of the input as the innermost signature and its
// value. A message deeper than the protocol allows is never accepted.
void check_nesting(std::string_view data) {
  if (data.size() < 2) {
    return;
  }
  const int variants = static_cast<unsigned char>(data[0]) % 80 + 1;
  const std::size_t sig_length =
      std::min<std::size_t>(static_cast<unsigned char>(data[1]) % 32, data.size() - 2);
  const std::string_view inner = data.substr(2, sig_length);
  const std::string_view value = data.substr(2 + sig_length);
  std::string fields("\5\1u\0\2\0\0\0", 8);
  fields += std::string("\310\1v\0", 4);
  for (int i = 1; i < variants; ++i) {
    fields += std::string("\1v\0", 3);
  }
  fields += static_cast<char>(inner.size());
  fields += inner;
  fields += '\0';
  fields += value;
  std::string bytes("l\2\0\1\0\0\0\0\11\0\0\0", 12);
  for (int i = 0; i < 4; ++i) {
    bytes += static_cast<char>((fields.size() >> (8 * i)) & 0xFF);
  }
  bytes += fields;
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  const Result<Message, std::string> parsed = parse_message(bytes);
  std::size_t at = 0;
  const std::optional<int> depth = static_depth(inner, at);
  if (parsed && depth && at == inner.size()) {
    // The field's own variant is level 0; the innermost type sits at level
    // variants, and its deepest member further down.
    FUZZ_CHECK(variants + *depth <= 64);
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
  check_nesting(text);
  return 0;
}
