/*
 * Checks D-Bus address parsing, the authentication line, the marshalling of calls and the parsing
 * of messages against bytes laid out by hand. Bytes writes single values with the wire's padding,
 * message joins header fields and a body into one whole message, and parse_message turns that into
 * a Message from which readers such as first_string take the body. Broken inputs are mostly a good
 * message or a good field list with one thing changed, so that a refusal points at that change.
 * The inhibitor list tests skip the header and fill a Message directly, which exercises the body
 * reader alone.
 */
#include "os/dbus/dbus_wire.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace nocto;
using namespace nocto::dbus;

namespace {

// Builds messages byte by byte in either byte order, the way another peer
// would, so that the reader is checked against bytes it did not write.
class Bytes {
 public:
  explicit Bytes(bool big_endian) : big_(big_endian) {}

  // Padding counts from the start of this object, not of the final message. A piece built on its
  // own therefore keeps its alignment only if it is later placed at a multiple of 8.
  Bytes& align(std::size_t n) {
    while (out_.size() % n != 0) {
      out_ += '\0';
    }
    return *this;
  }
  Bytes& byte(std::uint8_t v) {
    out_ += static_cast<char>(v);
    return *this;
  }
  Bytes& u32(std::uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) {
      // Big-endian takes the top byte first, with shifts 24, 16, 8, 0; little-endian runs 0, 8,
      // 16, 24. The value 1 becomes 00 00 00 01 or 01 00 00 00.
      const int shift = big_ ? 8 * (3 - i) : 8 * i;
      out_ += static_cast<char>((v >> shift) & 0xFF);
    }
    return *this;
  }
  // The length leaves out the closing NUL: "a" is written as 1 0 0 0, 'a', 0, six bytes after the
  // padding that u32 adds.
  Bytes& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
    out_ += '\0';
    return *this;
  }
  // A signature has a one-byte length and so needs no alignment, unlike str. The cast keeps the
  // low 8 bits, so the text must stay within 255 characters.
  Bytes& sig(std::string_view s) {
    byte(static_cast<std::uint8_t>(s.size()));
    out_ += s;
    out_ += '\0';
    return *this;
  }
  // Adds no length, padding or NUL, which lets a test write a string whose stated length does not
  // match its bytes.
  Bytes& raw(std::string_view s) {
    out_ += s;
    return *this;
  }
  std::size_t size() const { return out_.size(); }
  const std::string& str() const { return out_; }

 private:
  bool big_;
  std::string out_;
};

// A whole message: fields is the header fields array's content (starting at
// offset 16, so aligned as there), body the body's bytes.
std::string message(bool big, std::uint8_t type, std::uint32_t serial, const Bytes& fields,
                    const std::string& body) {
  Bytes out(big);
  // The fixed start is the byte-order mark, the type, the flags (0) and the protocol version (1).
  // Three 32-bit numbers follow, which makes 16 bytes before the fields.
  out.byte(big ? 'B' : 'l').byte(type).byte(0).byte(1);
  out.u32(static_cast<std::uint32_t>(body.size())).u32(serial);
  out.u32(static_cast<std::uint32_t>(fields.size()));
  // The fields' length was written without the padding that follows them: the gap up to the next
  // multiple of 8 belongs to neither the fields nor the body.
  out.raw(fields.str()).align(8).raw(body);
  return out.str();
}

// Fields are built at their offset in the message, 16, which keeps the same
// alignment as 0.
Bytes error_fields(bool big, std::string_view name, std::uint32_t reply_serial,
                   std::string_view signature) {
  Bytes f(big);
  // A header field is a struct of a code and a variant, so each one starts on a multiple of 8: the
  // code byte, the value's signature, then the value. Code 4 is the error name, 5 the reply serial
  // and 8 the body's signature.
  f.byte(4).sig("s").str(name);
  f.align(8).byte(5).sig("u").u32(reply_serial);
  if (!signature.empty()) {
    f.align(8).byte(8).sig("g").sig(signature);
  }
  return f;
}

TEST(DbusAddress, UnixSocketsInOrderWithEscapesDecoded) {
  struct Case {
    const char* address;
    std::vector<SocketAddress> sockets;
  };
  // The expected lists show what is passed over: a transport other than unix, empty entries
  // between semicolons, and the guid key. Escapes are decoded after splitting, so %2c gives a
  // comma within the path and does not end it.
  const Case cases[] = {
      {"unix:path=/run/dbus/system_bus_socket", {{"/run/dbus/system_bus_socket", false}}},
      {"unix:path=/tmp/a%20b%2c,guid=0123abcd", {{"/tmp/a b,", false}}},
      {"unix:abstract=/tmp/dbus-x", {{"/tmp/dbus-x", true}}},
      {"tcp:host=localhost,port=1;unix:path=/x", {{"/x", false}}},
      {"unix:path=/a;;unix:abstract=b;", {{"/a", false}, {"b", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto sockets = unix_sockets(c.address);
    ASSERT_TRUE(sockets.has_value());
    EXPECT_EQ(*sockets, c.sockets);
  }
}

TEST(DbusAddress, AnEntryThatCannotBeReadOrNoSocketAtAllIsRefused) {
  // The last address has a good first entry and a broken escape in its second. It is refused as a
  // whole and does not yield /ok alone.
  for (const char* address : {"", ";", "tcp:host=x,port=1", "unix:path=/a%2", "unix:path=/a%zz",
                              "unix:guid=1", "unix:path=/a,path=/b", "unix:path=", "nocolon",
                              "unix:path", "unix:path=%00x", "unix:path=/ok;unix:path=/bad%"}) {
    EXPECT_FALSE(unix_sockets(address).has_value()) << address;
  }
}

TEST(DbusAuth, ExternalNamesTheUserIdInHexOfItsDecimalDigits) {
  // The digits 1, 0, 0, 0 are the characters 0x31, 0x30, 0x30, 0x30. The length is given because
  // the text begins with a NUL, which would otherwise end the literal at once: 1 + 14 + 8 + 2 = 25
  // bytes.
  EXPECT_EQ(external_auth_line(1000), std::string("\0AUTH EXTERNAL 31303030\r\n", 25));
  EXPECT_EQ(external_auth_line(0), std::string("\0AUTH EXTERNAL 30\r\n", 19));
}

TEST(DbusMarshal, AHelloCallHasTheBytesTheBusExpects) {
  // The bytes of the bus's Hello as any little-endian client sends it.
  Bytes fields(false);
  // Codes 1, 2, 3 and 6 are the path, interface, member and destination. The comparison is byte
  // for byte, so the marshaller has to write them in this same order; there is no signature field
  // because the call has no arguments.
  fields.byte(1).sig("o").str("/org/freedesktop/DBus");
  fields.align(8).byte(2).sig("s").str("org.freedesktop.DBus");
  fields.align(8).byte(3).sig("s").str("Hello");
  fields.align(8).byte(6).sig("s").str("org.freedesktop.DBus");
  const std::string expected = message(false, 1, 1, fields, "");
  EXPECT_EQ(
      marshal_method_call(
          {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}},
          1),
      expected);
}

TEST(DbusMarshal, StringArgumentsReadBackAsTheyWereGiven) {
  const std::optional<std::string> bytes = marshal_method_call(
      {"org.freedesktop.login1",
       "/org/freedesktop/login1",
       "org.freedesktop.login1.Manager",
       "Inhibit",
       {std::string("idle"), std::string("Nocto"),
        std::string("Counting down to shutdown at 14:30:00"), std::string("block")}},
      7);
  ASSERT_TRUE(bytes.has_value());
  const auto size = message_size(*bytes);
  // Two levels are checked: the result holds no error, and the optional inside it has a value,
  // which it lacks while fewer than 16 bytes are there.
  ASSERT_TRUE(size && size.value());
  EXPECT_EQ(*size.value(), bytes->size());
  const Result<Message, std::string> parsed = parse_message(*bytes);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed.value().type, MessageType::method_call);
  EXPECT_EQ(parsed.value().serial, 7u);
  EXPECT_EQ(parsed.value().signature, "ssss");
  EXPECT_EQ(first_string(parsed.value()), "idle");
  // Each argument: a 4-aligned length, the bytes, a NUL: 4+4+1 (to 12),
  // 4+5+1 (to 24), 4+37+1 (to 68), 4+5+1.
  const std::string& body = parsed.value().body;
  EXPECT_EQ(body.size(), 78u);
  // The last argument is the length 5 in four bytes, "block" and its NUL. The explicit 10 keeps
  // the NULs inside the literal.
  EXPECT_EQ(body.substr(body.size() - 10), std::string("\5\0\0\0block\0", 10));
}

TEST(DbusMarshal, WhatTheBusWouldDropTheConnectionForIsNotSent) {
  const MethodCall good{"a.b", "/a", "a.b", "M", {}};
  // The unchanged call has to pass first, since that ties each refusal below to the single change
  // made there. Serial 0 is not a valid serial in D-Bus.
  EXPECT_TRUE(marshal_method_call(good, 1).has_value());
  EXPECT_FALSE(marshal_method_call(good, 0).has_value());
  MethodCall call = good;
  // The length 3 keeps the embedded NUL; without it the string would be just "a", a valid
  // argument.
  call.arguments = {std::string("a\0b", 3)};
  EXPECT_FALSE(marshal_method_call(call, 1).has_value());
  // The byte 0xFF cannot occur in valid UTF-8, which D-Bus strings have to be.
  call.arguments = {std::string("\xff")};
  EXPECT_FALSE(marshal_method_call(call, 1).has_value());
  call = good;
  call.member = "";
  EXPECT_FALSE(marshal_method_call(call, 1).has_value());
}

TEST(DbusMarshal, TypedArgumentsHaveTheBytesAnotherPeerWouldWrite) {
  const std::optional<std::string> bytes = marshal_method_call(
      {"org.freedesktop.Notifications",
       "/org/freedesktop/Notifications",
       "org.freedesktop.Notifications",
       "Notify",
       {std::string("Nocto"), std::uint32_t{0}, std::string(), std::string("Title"),
        std::string("Body"), std::vector<std::string>{"a", "bc"},
        ByteHints{{"urgency", 2}, {"x", 7}}, std::int32_t{-1}, true}},
      3);
  ASSERT_TRUE(bytes.has_value());
  const Result<Message, std::string> parsed = parse_message(*bytes);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed.value().signature, "susssasa{sv}ib");
  EXPECT_EQ(first_string(parsed.value()), "Nocto");

  Bytes body(false);
  body.str("Nocto").u32(0).str("").str("Title").str("Body");
  // as: "a" and its NUL take 6 bytes, 2 of padding bring "bc" to 8, which
  // takes 7 more; the padding after the last element is not counted.
  body.u32(15).str("a").str("bc");
  // a{sv}: the length counts from the first entry, after the padding to 8.
  body.u32(0);
  // The array's length is known only once its entries are written, so the zero just added holds
  // its place and its position is kept for later.
  const std::size_t length_at = body.size() - 4;
  body.align(8);
  const std::size_t start = body.size();
  body.str("urgency").sig("y").byte(2).align(8).str("x").sig("y").byte(7);
  // The entries take 26 bytes: 12 for "urgency" with its length and NUL, 3 for the signature, 1
  // for the value, no padding at 16, then 6 + 3 + 1 for "x".
  const std::size_t length = body.size() - start;
  // The number -1 is written in two's complement, and a boolean takes four bytes, with 1 for true.
  body.u32(0xFFFFFFFF).u32(1);
  std::string expected = body.str();
  // Patching one byte is enough: 26 fits in it, and in little-endian order the lowest byte comes
  // first.
  expected[length_at] = static_cast<char>(length);
  EXPECT_EQ(parsed.value().body, expected);
}

TEST(DbusMarshal, ATextThatCannotBeSentInAnyArgumentStopsTheCall) {
  const MethodCall good{"a.b", "/a", "a.b", "M", {}};
  MethodCall call = good;
  // The bad text is the second element, so a check that looked at the first one alone would let
  // the call through.
  call.arguments = {std::vector<std::string>{"ok", std::string("a\0b", 3)}};
  EXPECT_FALSE(marshal_method_call(call, 1).has_value());
  call.arguments = {ByteHints{{"\xff", 1}}};
  EXPECT_FALSE(marshal_method_call(call, 1).has_value());
  // Empty arrays are valid arguments. This shows that the refusals above come from the texts and
  // not from the array types.
  call.arguments = {std::vector<std::string>(), ByteHints()};
  EXPECT_TRUE(marshal_method_call(call, 1).has_value());
}

TEST(DbusParse, AnErrorReplyInEitherByteOrder) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Bytes body(big);
    body.str("Permission denied");
    const std::string bytes =
        message(big, 3, 9, error_fields(big, "org.freedesktop.DBus.Error.AccessDenied", 2, "s"),
                body.str());
    const Result<Message, std::string> parsed = parse_message(bytes);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().type, MessageType::error);
    EXPECT_EQ(parsed.value().serial, 9u);
    EXPECT_EQ(parsed.value().reply_serial, 2u);
    EXPECT_EQ(parsed.value().error_name, "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(first_string(parsed.value()), "Permission denied");
    // The body is a string, so asking for a descriptor index gives nothing instead of reading the
    // text's length as a number.
    EXPECT_EQ(first_unix_fd(parsed.value()), std::nullopt);
  }
}

TEST(DbusParse, ASignalKeepsItsNamesAndANotificationsAnswer) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Bytes f(big);
    f.byte(1).sig("o").str("/org/freedesktop/Notifications");
    f.align(8).byte(2).sig("s").str("org.freedesktop.Notifications");
    f.align(8).byte(3).sig("s").str("ActionInvoked");
    f.align(8).byte(7).sig("s").str(":1.7");
    f.align(8).byte(8).sig("g").sig("us");
    Bytes body(big);
    body.u32(12).str("postpone");
    const Result<Message, std::string> parsed = parse_message(message(big, 4, 5, f, body.str()));
    ASSERT_TRUE(parsed) << parsed.error();
    const Message& m = parsed.value();
    EXPECT_EQ(m.type, MessageType::signal);
    EXPECT_EQ(m.path, "/org/freedesktop/Notifications");
    EXPECT_EQ(m.interface, "org.freedesktop.Notifications");
    EXPECT_EQ(m.member, "ActionInvoked");
    EXPECT_EQ(m.sender, ":1.7");
    EXPECT_EQ(uint32_and_string(m), (std::pair<std::uint32_t, std::string>(12, "postpone")));
    // Reading just the number works although a string follows it, whereas uint32_and_string needs
    // the signature to be those two types and no more.
    EXPECT_EQ(first_uint32(m), 12u);
  }
}

TEST(DbusParse, AnAnswerIsReadOnlyFromExactlyANumberAndAString) {
  struct Case {
    std::string signature;
    std::string body;
  };
  Bytes number_only(false);
  number_only.u32(1);
  Bytes cut(false);
  // The string claims 50 bytes and 5 follow, so trusting the length would read beyond the body.
  cut.u32(1).u32(50).raw("short");
  Bytes extra(false);
  // With the signature "usu" these bytes are well formed and start with a number and a string, yet
  // the extra number rules them out as an answer.
  extra.u32(1).str("cancel").u32(2);
  for (const Case& c : {Case{"u", number_only.str()}, Case{"us", cut.str()},
                        Case{"usu", extra.str()}, Case{"su", extra.str()}}) {
    SCOPED_TRACE(c.signature);
    Bytes f(false);
    f.byte(1).sig("o").str("/a");
    f.align(8).byte(2).sig("s").str("a.b");
    f.align(8).byte(3).sig("s").str("C");
    f.align(8).byte(8).sig("g").sig(c.signature);
    const Result<Message, std::string> parsed = parse_message(message(false, 4, 5, f, c.body));
    // Both outcomes are accepted: the parser may refuse the message, or take it and leave the body
    // to the reader. What must not happen is that an answer comes out.
    if (parsed) {
      EXPECT_EQ(uint32_and_string(parsed.value()), std::nullopt);
    }
  }
}

TEST(DbusParse, ADescriptorIndexIsGivenOnlyWhenThatManyCameWithTheMessage) {
  for (const std::uint32_t fds : {0u, 1u, 2u}) {
    Bytes f(false);
    f.byte(5).sig("u").u32(2);
    f.align(8).byte(8).sig("g").sig("h");
    f.align(8).byte(9).sig("u").u32(fds);
    // An unknown field, of a type with a struct in a variant: skipped.
    f.align(8).byte(200).sig("(yv)").align(8).byte(1).sig("t").align(8).raw(std::string(8, 'x'));
    Bytes body(false);
    // The body is the index 1, which names the second descriptor. With 0 or 1 descriptors
    // announced it points past the end and nothing is returned; with 2 it is valid.
    body.u32(1);
    const Result<Message, std::string> parsed = parse_message(message(false, 2, 3, f, body.str()));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().unix_fds, fds);
    EXPECT_EQ(first_unix_fd(parsed.value()),
              fds > 1 ? std::optional<std::uint32_t>(1) : std::nullopt);
  }
}

TEST(DbusParse, BrokenMessagesAreRefusedWithoutReadingPastThem) {
  Bytes body(false);
  body.str("x");
  const std::string good = message(false, 3, 9, error_fields(false, "a.B", 2, "s"), body.str());
  // If the starting message were refused, each altered copy below would be refused too and would
  // prove nothing.
  ASSERT_TRUE(parse_message(good));

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string bad_order = good;
  bad_order[0] = 'x';
  std::string bad_version = good;
  bad_version[3] = 2;
  std::string zero_type = good;
  zero_type[1] = 0;
  std::string zero_serial = good;
  // The serial is 9 in little-endian order at offset 8, so clearing its first byte makes the whole
  // number 0.
  zero_serial[8] = 0;
  // Each of these fields follows a good reply serial, so that it alone is
  // what is wrong with its message.
  const auto after_reply_serial = [] {
    Bytes f(false);
    f.byte(5).sig("u").u32(2).align(8);
    return f;
  };
  Bytes unterminated_field = after_reply_serial();
  // The string states a length of 200 with three bytes present, which would lead a reader past the
  // header fields.
  unterminated_field.byte(7).sig("s").u32(200).raw("a.B");
  Bytes wrong_type(false);
  wrong_type.byte(5).sig("s").str("2");
  // Serves two cases: sent as an error it lacks the name, and sent as a return with a body it
  // lacks the signature.
  Bytes no_name(false);
  no_name.byte(5).sig("u").u32(2);
  Bytes reply_to_zero(false);
  reply_to_zero.byte(5).sig("u").u32(0);
  Bytes too_deep = after_reply_serial();
  // The signature nests 70 arrays, while the value is just a zero length with no elements. The
  // depth has to be noticed from the signature, since there is no content to descend into.
  too_deep.byte(200).sig(std::string(70, 'a') + "y").u32(0);
  Bytes bad_variant = after_reply_serial();
  // A variant holds exactly one complete type, and "yy" is two, even though both bytes are
  // present.
  bad_variant.byte(200).sig("v").sig("yy").byte(1).byte(2);
  Bytes empty_struct = after_reply_serial();
  empty_struct.byte(200).sig("()");
  Bytes field_zero = after_reply_serial();
  field_zero.byte(0).sig("y").byte(0);

  const Case cases[] = {
      {"no byte-order mark", bad_order},
      {"protocol version 2", bad_version},
      {"type 0", zero_type},
      {"serial 0", zero_serial},
      {"truncated", good.substr(0, good.size() - 1)},
      {"one byte too many", good + std::string(1, '\0')},
      {"a field running past the header", message(false, 2, 9, unterminated_field, "")},
      {"reply serial as a string", message(false, 2, 9, wrong_type, "")},
      {"error without a name", message(false, 3, 9, no_name, "")},
      {"return without a reply serial", message(false, 2, 9, Bytes(false), "")},
      {"reply to serial 0", message(false, 2, 9, reply_to_zero, "")},
      {"body without a signature", message(false, 2, 9, no_name, "abcd")},
      {"containers nested too deep", message(false, 2, 9, too_deep, "")},
      {"a variant of two types", message(false, 2, 9, bad_variant, "")},
      {"an empty struct", message(false, 2, 9, empty_struct, "")},
      {"field code 0", message(false, 2, 9, field_zero, "")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_message(c.bytes)) << c.what;
  }

  // The body is read only when asked for: a string without its NUL is no
  // string.
  std::string no_nul = good;
  // The final byte is the string's NUL. Replacing it leaves every length in the message correct,
  // so the message parses and just the string is refused.
  no_nul.back() = 'y';
  const Result<Message, std::string> parsed = parse_message(no_nul);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(first_string(parsed.value()), std::nullopt);
}

// An unknown header field holding variants within variants: the value is
// skipped, and every level counts towards the one limit on nesting, whether
// it is a variant, a struct or an array that is only stepped over. The
// innermost value is 0 in its type's alignment: for a struct, an empty array
// as its first member, and nothing after it.
std::string nested_variant_reply(int variants, std::string_view innermost) {
  Bytes f(false);
  f.byte(5).sig("u").u32(2);
  f.align(8).byte(200).sig("v");
  // The field's own value is the first variant, so the loop adds one fewer than asked for. Each
  // "v" is the signature of the value inside the variant before it.
  for (int i = 1; i < variants; ++i) {
    f.sig("v");
  }
  f.sig(innermost);
  // The padding has to suit the innermost type: none for a byte, 8 for a struct and 4 for a number
  // or an array length. The type must not be empty, because its first character is read.
  if (innermost == "y") {
    f.byte(0);
  } else if (innermost[0] == '(') {
    f.align(8).u32(0);
  } else {
    f.align(4).u32(0);
  }
  return message(false, 2, 9, f, "");
}

TEST(DbusParse, NestedVariantsCountTowardsTheSameDepthAsTheirContents) {
  // A struct holding an array of arrays, then bytes up to 41 characters: the
  // signature's length byte is then ')', where a reader that lost count of
  // the depth would look for the struct's end.
  const std::string innermost = "(aay" + std::string(36, 'y') + ")";
  // The code of ')' is 41, which matches 1 + 3 + 36 + 1 characters. A change to the run of 'y'
  // would break this match and the test would lose its point.
  ASSERT_EQ(innermost.size(), static_cast<std::size_t>(')'));
  // 63 variants, the struct, and the array of arrays within it: 66 levels.
  const Result<Message, std::string> too_deep = parse_message(nested_variant_reply(63, innermost));
  ASSERT_FALSE(too_deep);
  // The exact text is checked because a reader that lost its place could also fail, but for
  // another reason further on.
  EXPECT_EQ(too_deep.error(), "malformed D-Bus message: bad header field");
  // 60 levels in all make a message like any other.
  const Result<Message, std::string> deep = parse_message(nested_variant_reply(57, "(aay)"));
  ASSERT_TRUE(deep) << deep.error();
  EXPECT_EQ(deep.value().reply_serial, 2u);
  // Variants alone, past the limit and at it.
  EXPECT_FALSE(parse_message(nested_variant_reply(65, "y")));
  // With a plain number inside, 64 variants are exactly at the limit; the number adds no level of
  // its own.
  EXPECT_TRUE(parse_message(nested_variant_reply(64, "u")));
}

TEST(DbusParse, MessageSizeNeedsSixteenBytesAndRefusesAnOverlongMessage) {
  Bytes body(false);
  body.str("x");
  const std::string good = message(false, 3, 9, error_fields(false, "a.B", 2, "s"), body.str());
  for (std::size_t n = 0; n < 16; ++n) {
    const auto size = message_size(good.substr(0, n));
    // Too few bytes are no error: the result succeeds with an empty optional, which tells the
    // caller to read more before asking again.
    ASSERT_TRUE(size);
    EXPECT_FALSE(size.value().has_value());
  }
  const auto size = message_size(good.substr(0, 16));
  ASSERT_TRUE(size && size.value());
  EXPECT_EQ(*size.value(), good.size());

  Bytes huge(false);
  // The body's length alone equals the limit, so the 16 header bytes take the total past it. The
  // 16 bytes are enough for the refusal, before any of the body has come.
  huge.byte('l').byte(2).byte(0).byte(1).u32(kMaxMessageSize).u32(1).u32(0);
  EXPECT_FALSE(message_size(huge.str()));
}

}  // namespace

namespace nocto::dbus {
namespace {

// An a(ssssuu) body, little-endian, as logind's ListInhibitors sends it.
std::string pad_to(std::string bytes, std::size_t alignment) {
  while (bytes.size() % alignment != 0) {
    bytes += '\0';
  }
  return bytes;
}

std::string u32_le(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::string entry_bytes(std::string body, const FourStringsTwoNumbers& entry) {
  // The entry is appended to the whole body so far, because padding counts from the body's start.
  // A struct begins on a multiple of 8, whatever the previous entry's length.
  body = pad_to(std::move(body), 8);
  for (const std::string* text : {&entry.s1, &entry.s2, &entry.s3, &entry.s4}) {
    body = pad_to(std::move(body), 4) + u32_le(static_cast<std::uint32_t>(text->size())) + *text;
    body += '\0';
  }
  // One round of padding serves both numbers, since the first one's four bytes leave the second
  // aligned.
  body = pad_to(std::move(body), 4) + u32_le(entry.u1) + u32_le(entry.u2);
  return body;
}

Message inhibitor_list(const std::vector<FourStringsTwoNumbers>& entries) {
  // Elements are laid out as if the array's data began at offset 8.
  std::string body = u32_le(0) + std::string(4, '\0');
  for (const FourStringsTwoNumbers& entry : entries) {
    body = entry_bytes(std::move(body), entry);
  }
  // The first 8 bytes are the length itself and the padding before the first struct, and neither
  // is counted. An empty list is 8 bytes long and has length 0.
  const std::uint32_t length = static_cast<std::uint32_t>(body.size() - 8);
  body.replace(0, 4, u32_le(length));
  Message message;
  message.type = MessageType::method_return;
  message.signature = "a(ssssuu)";
  message.body = body;
  return message;
}

TEST(DbusParse, AnInhibitorListReadsBackEntryForEntry) {
  const std::vector<FourStringsTwoNumbers> entries{
      {"shutdown:sleep", "Updater", "Installing updates", "block", 1000, 42},
      {"idle", "Nocto", "Counting down", "block", 0, 7}};
  EXPECT_EQ(first_ssssuu_array(inhibitor_list(entries)), entries);
  // An empty list has to come back as an empty vector and not as nullopt, which stands for a body
  // that could not be read.
  EXPECT_EQ(first_ssssuu_array(inhibitor_list({})), std::vector<FourStringsTwoNumbers>{});
}

TEST(DbusParse, ABrokenInhibitorListIsRefused) {
  Message message = inhibitor_list({{"sleep", "a", "b", "block", 1, 2}});
  // Cut short inside the last number.
  Message cut = message;
  cut.body.resize(cut.body.size() - 2);
  EXPECT_EQ(first_ssssuu_array(cut), std::nullopt);
  // An array length that runs past the body.
  Message overlong = message;
  overlong.body.replace(0, 4, u32_le(4096));
  EXPECT_EQ(first_ssssuu_array(overlong), std::nullopt);
  // Another type altogether.
  Message other = message;
  // The body stays intact, so the refusal can come from the signature alone.
  other.signature = "as";
  EXPECT_EQ(first_ssssuu_array(other), std::nullopt);
}

}  // namespace
}  // namespace nocto::dbus
