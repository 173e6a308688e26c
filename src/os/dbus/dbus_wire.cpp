/*
 * Turns D-Bus method calls into bytes and received bytes into messages, and prepares a client's
 * connection: the socket addresses and the authentication line. Writer puts an outgoing call
 * together in little-endian order. Incoming data goes to message_size, which tells how many bytes
 * the message takes, then to parse_message, which needs exactly those bytes, and then to one of
 * the readers at the end, which take arguments from the body. Reader does the bounds checks in the
 * sender's byte order, which Message carries along for the body. Nothing is kept between calls,
 * and bad input gives an empty optional or an error text.
 */
#include "os/dbus/dbus_wire.hpp"

#include "base/utf8.hpp"

#include <array>

namespace nocto::dbus {

namespace {

// Header field codes.
constexpr std::uint8_t kFieldPath = 1;
constexpr std::uint8_t kFieldInterface = 2;
constexpr std::uint8_t kFieldMember = 3;
constexpr std::uint8_t kFieldErrorName = 4;
constexpr std::uint8_t kFieldReplySerial = 5;
constexpr std::uint8_t kFieldDestination = 6;
constexpr std::uint8_t kFieldSender = 7;
constexpr std::uint8_t kFieldSignature = 8;
constexpr std::uint8_t kFieldUnixFds = 9;

constexpr std::size_t kFixedHeaderSize = 16;
// The protocol's own limit on an array, header fields included.
constexpr std::uint32_t kMaxArrayLength = 1U << 26;
// Containers within containers: the protocol allows 64 in all.
constexpr int kMaxDepth = 64;

// Rounds offset up to a multiple of alignment, which must not be 0: padded(13, 8) is 20 / 8 * 8 =
// 16, and padded(16, 8) stays 16.
constexpr std::size_t padded(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// An address value with its %XX escapes decoded; nullopt on a bad escape.
std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must lie inside the value: "%2" has size 2 and is refused, as 0 + 2 >= 2, while
    // "%2f" gives 2 * 16 + 15 = 47, a slash.
    if (i + 2 >= value.size()) {
      return std::nullopt;
    }
    const int high = hex_digit(value[i + 1]);
    const int low = hex_digit(value[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// One "unix:key=value,..." entry; nullopt when it cannot be read.
std::optional<SocketAddress> unix_entry(std::string_view keys) {
  std::optional<SocketAddress> socket;
  while (!keys.empty()) {
    // Commas are looked for before escapes are decoded, so a comma written as %2C stays part of
    // its value.
    const std::size_t comma = keys.find(',');
    const std::string_view pair = keys.substr(0, comma);
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = pair.substr(0, equals);
    std::optional<std::string> value = unescape(pair.substr(equals + 1));
    if (!value) {
      return std::nullopt;
    }
    if (key == "path" || key == "abstract") {
      // One socket per entry, and never an empty name.
      if (socket || value->empty() || value->find('\0') != std::string::npos) {
        return std::nullopt;
      }
      socket = SocketAddress{std::move(*value), key == "abstract"};
    }
    // guid= and the keys of other kinds of Unix address (dir=, tmpdir=,
    // runtime=) say nothing a client connecting to a path needs.
  }
  // Still empty when no path= or abstract= key came; unix_sockets then gives up the whole address.
  return socket;
}

// Reads a message's bytes in its byte order, never past their end.
class Reader {
 public:
  // offset must not lie past the end of bytes. Every step keeps offset_ <= bytes_.size(), and the
  // unsigned subtractions below rely on it: they would wrap to a huge count otherwise.
  Reader(std::string_view bytes, bool big_endian, std::size_t offset = 0)
      : bytes_(bytes), big_endian_(big_endian), offset_(offset) {}

  std::size_t offset() const { return offset_; }

  bool align(std::size_t alignment) {
    const std::size_t to = padded(offset_, alignment);
    if (to > bytes_.size()) {
      return false;
    }
    offset_ = to;
    return true;
  }

  bool skip(std::size_t count) {
    if (count > bytes_.size() - offset_) {
      return false;
    }
    offset_ += count;
    return true;
  }

  // Reads size bytes (1, 2, 4 or 8) after aligning to size itself, since the protocol aligns a
  // number to its own width.
  std::optional<std::uint64_t> unsigned_value(std::size_t size) {
    if (!align(size) || size > bytes_.size() - offset_) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Takes the most significant byte first in either order. The bytes 2A 01 give 0x012A = 298
      // in little-endian, where the byte at offset_ + 1 comes first, and 0x2A01 = 10753 in
      // big-endian.
      const std::size_t at = big_endian_ ? offset_ + i : offset_ + size - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(bytes_[at]);
    }
    offset_ += size;
    return value;
  }

  std::optional<std::uint32_t> u32() {
    std::optional<std::uint64_t> value = unsigned_value(4);
    if (!value) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
  }

  // A string, object path (4-byte length) or signature (1-byte length), with
  // the NUL that must follow it.
  std::optional<std::string_view> text(bool signature) {
    std::optional<std::uint64_t> length = unsigned_value(signature ? 1 : 4);
    // The length must be smaller than what is left, to leave room for the NUL: length 3 with 3
    // bytes left is refused. This test comes first, so that the byte looked at next lies inside
    // the data.
    if (!length || *length >= bytes_.size() - offset_ || bytes_[offset_ + *length] != '\0') {
      return std::nullopt;
    }
    const std::string_view value = bytes_.substr(offset_, *length);
    offset_ += *length + 1;
    if (value.find('\0') != std::string_view::npos || !is_valid_utf8(value)) {
      return std::nullopt;
    }
    // A view into the reader's bytes: whoever keeps the text longer than those must copy it.
    return value;
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
  std::size_t offset_;
};

// Goes by the type's first character. Structs and dict entries start at a multiple of 8 whatever
// they hold; an array has 4, for its length, even when its elements need 8. Bytes, signatures and
// variants fall to 1.
std::size_t alignment_of(char code) {
  switch (code) {
    case 'n':
    case 'q':
      return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
      return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
      return 8;
    default:
      return 1;
  }
}

// Where the single complete type that starts at sig[at] ends; npos when it
// is not one.
std::size_t complete_type_end(std::string_view sig, std::size_t at, int depth) {
  // The outermost type has depth 0, so 64 nested containers put the innermost type at depth 64,
  // which passes; one more gives 65 and fails. This also bounds the recursion.
  if (at >= sig.size() || depth > kMaxDepth) {
    return std::string_view::npos;
  }
  switch (sig[at]) {
    case 'y':
    case 'b':
    case 'n':
    case 'q':
    case 'i':
    case 'u':
    case 'x':
    case 't':
    case 'd':
    case 'h':
    case 's':
    case 'o':
    case 'g':
    case 'v':
      return at + 1;
    case 'a':
      // An array ends where its element type ends. For "a{sv}" the dict entry starts at 1, its key
      // ends at 3 and its value at 4, and the closing brace makes it 5.
      return complete_type_end(sig, at + 1, depth + 1);
    case '(': {
      std::size_t next = at + 1;
      if (next < sig.size() && sig[next] == ')') {
        return std::string_view::npos;
      }
      while (next < sig.size() && sig[next] != ')') {
        next = complete_type_end(sig, next, depth + 1);
        if (next == std::string_view::npos) {
          return next;
        }
      }
      return next < sig.size() ? next + 1 : std::string_view::npos;
    }
    case '{': {
      // A basic key, any value; only as an array's element, which the caller
      // of skip_value does not need to enforce to skip it safely.
      const std::size_t key_end = complete_type_end(sig, at + 1, depth + 1);
      // A basic type is one character long, so the key must end at at + 2; that rules out structs,
      // dict entries and npos, and only then is sig[at + 1] known to exist. A variant is one
      // character too, so it has to be refused by name.
      if (key_end != at + 2 || sig[at + 1] == 'v' || sig[at + 1] == 'a') {
        return std::string_view::npos;
      }
      const std::size_t value_end = complete_type_end(sig, key_end, depth + 1);
      if (value_end == std::string_view::npos || value_end >= sig.size() || sig[value_end] != '}') {
        return std::string_view::npos;
      }
      return value_end + 1;
    }
    default:
      return std::string_view::npos;
  }
}

// "u" ends at 1, which is its size; "uu" also ends at 1 but has size 2, and fails.
bool is_single_complete_type(std::string_view sig) {
  return !sig.empty() && complete_type_end(sig, 0, 0) == sig.size();
}

// Steps over one value of the complete type that starts at sig[at], at the
// given depth of containers; returns where that type ends in sig, or npos
// when the value or its type is not one. The type is walked here, with the
// value, so that one count of depth decides for both: a variant's contents
// count from the variant's own depth, and an array stepped over by its
// length still has its element type checked at the depth it is at.
std::size_t skip_value(Reader& reader, std::string_view sig, std::size_t at, int depth) {
  constexpr std::size_t npos = std::string_view::npos;
  if (at >= sig.size() || depth > kMaxDepth) {
    return npos;
  }
  const char code = sig[at];
  bool read = false;
  switch (code) {
    case 'y':
      read = reader.skip(1);
      break;
    case 'n':
    case 'q':
      read = reader.unsigned_value(2).has_value();
      break;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
      read = reader.unsigned_value(4).has_value();
      break;
    case 'x':
    case 't':
    case 'd':
      read = reader.unsigned_value(8).has_value();
      break;
    case 's':
    case 'o':
      read = reader.text(false).has_value();
      break;
    case 'g':
      read = reader.text(true).has_value();
      break;
    case 'v': {
      const std::optional<std::string_view> inner = reader.text(true);
      if (!inner || inner->empty()) {
        return npos;
      }
      // The variant must hold one value of one type: the signature "uu" gives 1 here, not 2, and
      // is refused. The contents are read by the same reader, so they align by its offsets and not
      // from the variant's start.
      if (skip_value(reader, *inner, 0, depth + 1) != inner->size()) {
        return npos;
      }
      return at + 1;
    }
    case 'a': {
      const std::size_t end = complete_type_end(sig, at + 1, depth + 1);
      if (end == npos) {
        return npos;
      }
      const std::optional<std::uint32_t> length = reader.u32();
      // The length leaves out the padding before the first element, so the alignment has to come
      // between reading the length and skipping. An empty array has that padding too. The elements
      // are stepped over without being looked at.
      if (!length || *length > kMaxArrayLength || !reader.align(alignment_of(sig[at + 1])) ||
          !reader.skip(*length)) {
        return npos;
      }
      return end;
    }
    case '(':
    case '{': {
      // Checks the whole type before any value in it is read. The loop below would accept "()" and
      // a dict entry with more than one value; this refuses both.
      if (complete_type_end(sig, at, depth) == npos || !reader.align(8)) {
        return npos;
      }
      const char close = code == '(' ? ')' : '}';
      std::size_t next = at + 1;
      while (next < sig.size() && sig[next] != close) {
        next = skip_value(reader, sig, next, depth + 1);
        if (next == npos) {
          return npos;
        }
      }
      return next < sig.size() ? next + 1 : npos;
    }
    default:
      return npos;
  }
  return read ? at + 1 : npos;
}

// Appends in little-endian order, padding with NUL bytes.
class Writer {
 public:
  void align(std::size_t alignment) { out_.resize(padded(out_.size(), alignment), '\0'); }
  void byte(std::uint8_t value) { out_ += static_cast<char>(value); }
  void u32(std::uint32_t value) {
    align(4);
    for (int i = 0; i < 4; ++i) {
      out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  // Overwrites four bytes that are already there, without aligning or growing the output. It fills
  // in lengths that are known only after what they measure has been written.
  void put_u32_at(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      out_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    out_ += value;
    out_ += '\0';
  }
  // The length takes one byte, so value may have at most 255 characters; marshal_method_call
  // refuses a longer body signature.
  void signature(std::string_view value) {
    byte(static_cast<std::uint8_t>(value.size()));
    out_ += value;
    out_ += '\0';
  }
  // An array: its length, the padding to its elements' alignment (which the
  // length leaves out), then what add writes.
  template <class AddElements>
  void array(std::size_t element_alignment, AddElements add) {
    u32(0);
    const std::size_t length_at = out_.size() - 4;
    align(element_alignment);
    const std::size_t start = out_.size();
    add();
    put_u32_at(length_at, static_cast<std::uint32_t>(out_.size() - start));
  }
  // Each branch must write the type that signature_of names for the same alternative, or the
  // receiver would read the body wrongly.
  void argument(const Argument& value) {
    if (const auto* text_value = std::get_if<std::string>(&value)) {
      text(*text_value);
    } else if (const auto* unsigned_value = std::get_if<std::uint32_t>(&value)) {
      u32(*unsigned_value);
    } else if (const auto* signed_value = std::get_if<std::int32_t>(&value)) {
      u32(static_cast<std::uint32_t>(*signed_value));
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      u32(*flag ? 1 : 0);
    } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
      array(4, [&] {
        for (const std::string& each : *texts) {
          text(each);
        }
      });
    } else if (const auto* hints = std::get_if<ByteHints>(&value)) {
      array(8, [&] {
        for (const auto& [key, byte_value] : *hints) {
          // An entry whose key is "ab" takes 4 + 2 + 1 bytes for the key, 3 for the variant's
          // signature and 1 for the value, so it ends at 11 and the next starts at 16. The array's
          // length counts those 5 bytes between entries, but no padding after the last.
          align(8);
          text(key);
          signature("y");
          byte(byte_value);
        }
      });
    }
  }
  // One header field: its code and a variant of a string type.
  void field(std::uint8_t code, char type, std::string_view value) {
    align(8);
    byte(code);
    signature(std::string_view(&type, 1));
    if (type == 'g') {
      signature(value);
    } else {
      text(value);
    }
  }
  std::size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

bool sendable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
}

bool sendable_argument(const Argument& argument) {
  if (const auto* text = std::get_if<std::string>(&argument)) {
    return sendable(*text);
  }
  if (const auto* texts = std::get_if<std::vector<std::string>>(&argument)) {
    for (const std::string& each : *texts) {
      if (!sendable(each)) {
        return false;
      }
    }
  }
  if (const auto* hints = std::get_if<ByteHints>(&argument)) {
    for (const auto& hint : *hints) {
      if (!sendable(hint.first)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Keeps the order of the address. Entries of other transports are passed over, but one unreadable
// Unix entry makes the whole address nullopt. In "tcp:host=x;unix:path=/a" the first is skipped
// and the second gives /a.
std::optional<std::vector<SocketAddress>> unix_sockets(std::string_view address) {
  std::vector<SocketAddress> sockets;
  while (!address.empty()) {
    const std::size_t semicolon = address.find(';');
    const std::string_view entry = address.substr(0, semicolon);
    address =
        semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    if (entry.empty()) {
      continue;
    }
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    if (entry.substr(0, colon) != "unix") {
      continue;
    }
    std::optional<SocketAddress> socket = unix_entry(entry.substr(colon + 1));
    if (!socket) {
      return std::nullopt;
    }
    sockets.push_back(std::move(*socket));
  }
  if (sockets.empty()) {
    return std::nullopt;
  }
  return sockets;
}

// The start of a client's login: a NUL byte, then the EXTERNAL mechanism with the uid's decimal
// digits, each written as the hex of its ASCII code. The uid 1000 becomes 31303030.
std::string external_auth_line(std::uint32_t uid) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  // The length is given because the text starts with a NUL, where a plain C string would end: 1 +
  // 4 + 1 + 8 + 1 = 15.
  std::string line("\0AUTH EXTERNAL ", 15);
  for (const char digit : std::to_string(uid)) {
    const auto byte = static_cast<unsigned char>(digit);
    line += kHex[byte >> 4];
    line += kHex[byte & 0xF];
  }
  line += "\r\n";
  return line;
}

// The table is indexed by the variant's position, so its order must follow that of Argument's
// alternatives.
std::string_view signature_of(const Argument& argument) {
  static constexpr std::string_view kSignatures[] = {"s", "u", "i", "b", "as", "a{sv}"};
  return kSignatures[argument.index()];
}

// Checks the call, writes the header with two lengths left at 0, then the fields and the body, and
// fills in the lengths at the end. The destination and the interface may be empty, and their
// fields are then left out; an empty path or member gives nullopt.
std::optional<std::string> marshal_method_call(const MethodCall& call, std::uint32_t serial) {
  std::string signature;
  for (const Argument& argument : call.arguments) {
    signature += signature_of(argument);
  }
  // Serial 0 is invalid in the protocol, and a signature's length has to fit in one byte.
  if (serial == 0 || signature.size() > 255 || call.path.empty() || call.member.empty()) {
    return std::nullopt;
  }
  for (const std::string_view text : {call.destination, call.path, call.interface, call.member}) {
    if (!sendable(text)) {
      return std::nullopt;
    }
  }
  for (const Argument& argument : call.arguments) {
    if (!sendable_argument(argument)) {
      return std::nullopt;
    }
  }

  Writer out;
  out.byte('l');
  out.byte(static_cast<std::uint8_t>(MessageType::method_call));
  out.byte(0);  // flags: a reply is wanted; no interactive authorization
  out.byte(1);  // protocol version
  out.u32(0);   // body length, filled in below
  out.u32(serial);
  out.u32(0);  // header fields' length, filled in below
  const std::size_t fields_start = out.size();
  out.field(kFieldPath, 'o', call.path);
  if (!call.interface.empty()) {
    out.field(kFieldInterface, 's', call.interface);
  }
  out.field(kFieldMember, 's', call.member);
  if (!call.destination.empty()) {
    out.field(kFieldDestination, 's', call.destination);
  }
  if (!signature.empty()) {
    out.field(kFieldSignature, 'g', signature);
  }
  // Measured before the alignment, because this length leaves out the padding that leads to the
  // body.
  const std::size_t fields_length = out.size() - fields_start;
  out.align(8);
  // The body's offsets count from its start, which is 8-aligned in the
  // message: aligning within the message aligns within the body too.
  const std::size_t body_start = out.size();
  for (const Argument& argument : call.arguments) {
    out.argument(argument);
  }
  const std::size_t body_length = out.size() - body_start;
  if (out.size() > kMaxMessageSize) {
    return std::nullopt;
  }
  // Offsets 4 and 12 are where the two zeros were written: four single bytes come first, then body
  // length, serial and fields' length.
  out.put_u32_at(4, static_cast<std::uint32_t>(body_length));
  out.put_u32_at(12, static_cast<std::uint32_t>(fields_length));
  return out.take();
}

// An error means that data cannot be the start of an acceptable message, and an empty optional
// that fewer than 16 bytes are there yet. Otherwise the full size comes back, which may be more
// than data holds.
Result<std::optional<std::size_t>, std::string> message_size(std::string_view data) {
  if (data.size() < kFixedHeaderSize) {
    return std::optional<std::size_t>();
  }
  if (data[0] != 'l' && data[0] != 'B') {
    return make_err(std::string("not a D-Bus message (no byte-order mark)"));
  }
  if (data[3] != 1) {
    return make_err(std::string("unknown D-Bus protocol version"));
  }
  // Starts after the four single bytes. All 16 bytes of the fixed header are known to be there, so
  // these reads have a value; the serial between the two lengths is only stepped over.
  Reader reader(data, data[0] == 'B', 4);
  const std::uint64_t body_length = *reader.u32();
  (void)reader.u32();
  const std::uint64_t fields_length = *reader.u32();
  // The padding after the fields counts even without a body. Fields of 61 bytes and a body of 10
  // make 16 + 61 = 77, padded to 80, plus 10 = 90.
  const std::uint64_t total = padded(kFixedHeaderSize + fields_length, 8) + body_length;
  if (fields_length > kMaxArrayLength || total > kMaxMessageSize) {
    return make_err(std::string("D-Bus message too long"));
  }
  return std::optional<std::size_t>(static_cast<std::size_t>(total));
}

Result<Message, std::string> parse_message(std::string_view bytes) {
  Result<std::optional<std::size_t>, std::string> size = message_size(bytes);
  if (!size) {
    return make_err(std::move(size.error()));
  }
  // bytes must hold exactly one message: too few and too many are both refused.
  if (!size.value() || *size.value() != bytes.size()) {
    return make_err(std::string("truncated D-Bus message"));
  }
  const auto broken = [](std::string_view what) {
    return make_err(std::string("malformed D-Bus message: ") + std::string(what));
  };

  Message message;
  message.big_endian = bytes[0] == 'B';
  const auto type = static_cast<std::uint8_t>(bytes[1]);
  if (type == 0) {
    return broken("invalid type");
  }
  message.type = static_cast<MessageType>(type);
  Reader reader(bytes, message.big_endian, 4);
  const std::uint32_t body_length = *reader.u32();
  message.serial = *reader.u32();
  const std::uint32_t fields_length = *reader.u32();
  if (message.serial == 0) {
    return broken("serial 0");
  }

  const std::size_t fields_end = kFixedHeaderSize + fields_length;
  bool has_path = false;
  bool has_member = false;
  bool has_interface = false;
  // The fields' own reader ends where the array does, so that no field can
  // run into the padding or the body.
  Reader fields(bytes.substr(0, fields_end), message.big_endian, kFixedHeaderSize);
  while (fields.offset() < fields_end) {
    // The array's length leaves out the padding after its last field, so an array that ends in
    // padding is refused here.
    if (!fields.align(8) || fields.offset() >= fields_end) {
      return broken("header field past the header");
    }
    std::optional<std::uint64_t> code = fields.unsigned_value(1);
    std::optional<std::string_view> sig = fields.text(true);
    if (!code || !sig || !is_single_complete_type(*sig)) {
      return broken("header field without a type");
    }
    const auto expect = [&](char wanted) { return *sig == std::string_view(&wanted, 1); };
    switch (*code) {
      case kFieldPath:
      case kFieldInterface:
      case kFieldMember:
      case kFieldDestination:
      case kFieldSender: {
        std::optional<std::string_view> name;
        if (!expect(*code == kFieldPath ? 'o' : 's') || !(name = fields.text(false))) {
          return broken("bad name field");
        }
        // The flags record that a field was present, which an empty text in message could not
        // tell. A repeated field overwrites the earlier one, and the destination is checked but
        // not kept.
        has_path |= *code == kFieldPath;
        has_interface |= *code == kFieldInterface;
        has_member |= *code == kFieldMember;
        if (*code == kFieldPath) {
          message.path = std::string(*name);
        } else if (*code == kFieldInterface) {
          message.interface = std::string(*name);
        } else if (*code == kFieldMember) {
          message.member = std::string(*name);
        } else if (*code == kFieldSender) {
          message.sender = std::string(*name);
        }
        break;
      }
      case kFieldErrorName: {
        std::optional<std::string_view> name;
        // An empty name is refused, so that an empty error_name further down can only mean a
        // missing field.
        if (!expect('s') || !(name = fields.text(false)) || name->empty()) {
          return broken("bad error name");
        }
        message.error_name = std::string(*name);
        break;
      }
      case kFieldReplySerial:
      case kFieldUnixFds: {
        std::optional<std::uint32_t> value;
        if (!expect('u') || !(value = fields.u32())) {
          return broken("bad number field");
        }
        if (*code == kFieldReplySerial) {
          if (*value == 0) {
            return broken("reply to serial 0");
          }
          message.reply_serial = *value;
        } else {
          message.unix_fds = *value;
        }
        break;
      }
      case kFieldSignature: {
        std::optional<std::string_view> body_sig;
        if (!expect('g') || !(body_sig = fields.text(true))) {
          return broken("bad signature field");
        }
        message.signature = std::string(*body_sig);
        break;
      }
      default:
        // Fields added to the protocol later are skipped, as it requires.
        if (*code == 0 || skip_value(fields, *sig, 0, 0) != sig->size()) {
          return broken("bad header field");
        }
        break;
    }
  }

  switch (message.type) {
    case MessageType::method_call:
      if (!has_path || !has_member) {
        return broken("call without a path or member");
      }
      break;
    case MessageType::method_return:
      if (!message.reply_serial) {
        return broken("return without a reply serial");
      }
      break;
    case MessageType::error:
      if (!message.reply_serial || message.error_name.empty()) {
        return broken("error without a reply serial or name");
      }
      break;
    case MessageType::signal:
      if (!has_path || !has_interface || !has_member) {
        return broken("signal without a path, interface or member");
      }
      break;
  }
  // Types added to the protocol later are read as far as the header, and
  // left to the caller to ignore.
  if (message.signature.empty() && body_length != 0) {
    return broken("body without a signature");
  }
  // The size check puts the padded end at or before the end of bytes, so substr has a valid start
  // and gives exactly body_length bytes. The body starts at a multiple of 8 in the message, so a
  // Reader that starts at 0 in it finds the same padding.
  message.body = std::string(bytes.substr(padded(fields_end, 8)));
  return message;
}

namespace {

// The body's first argument when its type is code, a string or an object
// path (both a 4-byte length, the text and a NUL).
std::optional<std::string> first_text(const Message& message, char code) {
  // Only the first type is compared, so more arguments may follow: "su" passes for 's'.
  if (message.signature.empty() || message.signature[0] != code) {
    return std::nullopt;
  }
  Reader reader(message.body, message.big_endian);
  std::optional<std::string_view> text = reader.text(false);
  if (!text) {
    return std::nullopt;
  }
  return std::string(*text);
}

}  // namespace

std::optional<std::string> first_string(const Message& message) {
  return first_text(message, 's');
}

std::optional<std::uint32_t> first_uint32(const Message& message) {
  if (message.signature.empty() || message.signature[0] != 'u') {
    return std::nullopt;
  }
  Reader reader(message.body, message.big_endian);
  return reader.u32();
}

// The signature must match in full here, so a body with further arguments is refused.
std::optional<std::pair<std::uint32_t, std::string>> uint32_and_string(const Message& message) {
  if (message.signature != "us") {
    return std::nullopt;
  }
  Reader reader(message.body, message.big_endian);
  const std::optional<std::uint32_t> number = reader.u32();
  if (!number) {
    return std::nullopt;
  }
  const std::optional<std::string_view> text = reader.text(false);
  if (!text) {
    return std::nullopt;
  }
  return std::pair<std::uint32_t, std::string>(*number, std::string(*text));
}

// The body holds an index into the descriptors sent along with the message, not a descriptor
// itself. It must be below the message's unix_fds: with a count of 1, only index 0 passes.
std::optional<std::uint32_t> first_unix_fd(const Message& message) {
  if (message.signature.empty() || message.signature[0] != 'h') {
    return std::nullopt;
  }
  Reader reader(message.body, message.big_endian);
  std::optional<std::uint32_t> index = reader.u32();
  if (!index || *index >= message.unix_fds) {
    return std::nullopt;
  }
  return index;
}

std::optional<std::string> first_object_path(const Message& message) {
  return first_text(message, 'o');
}

// An array without entries gives an empty list; nullopt means another signature or a body that
// cannot be read.
std::optional<std::vector<FourStringsTwoNumbers>> first_ssssuu_array(const Message& message) {
  if (message.signature.rfind("a(ssssuu)", 0) != 0) {
    return std::nullopt;
  }
  Reader reader(message.body, message.big_endian);
  const std::optional<std::uint32_t> length = reader.u32();
  // The array's length leaves out the padding before its first element.
  if (!length || !reader.align(8) || *length > message.body.size() - reader.offset()) {
    return std::nullopt;
  }
  const std::size_t end = reader.offset() + *length;
  std::vector<FourStringsTwoNumbers> entries;
  while (reader.offset() < end) {
    if (!reader.align(8)) {
      return std::nullopt;
    }
    FourStringsTwoNumbers entry;
    for (std::string* field : {&entry.s1, &entry.s2, &entry.s3, &entry.s4}) {
      std::optional<std::string_view> text = reader.text(false);
      if (!text) {
        return std::nullopt;
      }
      *field = std::string(*text);
    }
    const std::optional<std::uint32_t> u1 = reader.u32();
    const std::optional<std::uint32_t> u2 = reader.u32();
    if (!u1 || !u2) {
      return std::nullopt;
    }
    entry.u1 = *u1;
    entry.u2 = *u2;
    entries.push_back(std::move(entry));
  }
  // Entries are read against the end of the body, so the last one could run past the array's own
  // end. Landing exactly on end rules that out.
  if (reader.offset() != end) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace nocto::dbus
