/*
 * Runs the client side of a system bus call, call_for_fd, against a scripted bus, and
 * connect_to_bus against a real listening Unix socket in a temporary directory. The helpers at the
 * top build D-Bus messages byte by byte, so the replies do not depend on the project's own
 * encoder. FakeBus owns both ends of a socket pair: the test thread drives the client's end while
 * a script reads and answers on the other from its own thread. A script follows the order of the
 * protocol: the authentication lines, BEGIN, the client's two messages, then replies matched to
 * them by serial number.
 */
#include "os/system_bus_posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace nocto;
using namespace std::chrono_literals;

namespace {

const dbus::MethodCall kInhibit{"org.freedesktop.login1",
                                "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager",
                                "Inhibit",
                                {"idle", "Nocto", "why", "block"}};

// Little-endian message bytes for the bus's side.
std::string u32(std::uint32_t v) {
  // The lowest byte goes first: 258 is 0x0102 and becomes 02 01 00 00.
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string pad8(std::string s) {
  // Rounds the length up to a multiple of 8: 13 bytes become 20 / 8 * 8 = 16, while 0 and 8 stay
  // as they are.
  s.resize((s.size() + 7) / 8 * 8, '\0');
  return s;
}

// Header fields, each starting on an 8-byte boundary; the array ends with
// the last one's bytes.
std::string fields(std::initializer_list<std::string> each) {
  std::string out;
  for (const std::string& field : each) {
    // Padding goes in before a field and not after it, because the array's length must leave out
    // what follows the last field. A reply serial (8 bytes), the signature "h" (7) and a
    // descriptor count (8) give 8 + 7 = 15, padded to 16, then 24.
    out = pad8(out) + field;
  }
  return out;
}

// A reply from the bus: fields is the header fields' bytes.
std::string reply(std::uint8_t type, const std::string& fields, const std::string& body) {
  // Byte order mark, message type, flags and protocol version. With the three numbers after them
  // they make 16 bytes, so offsets that are multiples of 8 within the field array are also
  // multiples of 8 within the message.
  std::string out = {'l', static_cast<char>(type), 0, 1};
  out += u32(static_cast<std::uint32_t>(body.size())) + u32(100) +
         u32(static_cast<std::uint32_t>(fields.size()));
  // The body must start on an 8-byte boundary, and the padding before it is not counted in the
  // field length. With 15 bytes of fields the header is 31 bytes long and the body starts at 32.
  return pad8(out + fields) + body;
}

std::string reply_serial_field(std::uint32_t serial) {
  // The explicit length 4 keeps the zero byte that ends the field's signature; without it the
  // string would stop at the "u".
  return std::string("\5\1u\0", 4) + u32(serial);
}

std::string signature_field(const std::string& sig) {
  // The escapes are octal, so \10 is field 8, the body's signature. A signature has a one-byte
  // length, unlike the four-byte length of a string.
  return std::string("\10\1g\0", 4) + static_cast<char>(sig.size()) + sig + '\0';
}

std::string string_body(const std::string& s) {
  // The length leaves out the closing zero byte: "idle" is written as 4, its four letters and a
  // zero, 9 bytes in all.
  return u32(static_cast<std::uint32_t>(s.size())) + s + '\0';
}

std::string method_return(std::uint32_t serial, const std::string& sig, const std::string& body,
                          std::uint32_t fds = 0) {
  // The field with the number of descriptors, 9 in octal \11, is written only when some are
  // announced. It is independent of what send() attaches, so a script can announce a descriptor
  // that never comes.
  if (fds > 0) {
    return reply(2,
                 fields({reply_serial_field(serial), signature_field(sig),
                         std::string("\11\1u\0", 4) + u32(fds)}),
                 body);
  }
  return reply(2, fields({reply_serial_field(serial), signature_field(sig)}), body);
}

std::string error_reply(std::uint32_t serial, const std::string& name, const std::string& text) {
  return reply(3,
               fields({reply_serial_field(serial), std::string("\4\1s\0", 4) + string_body(name),
                       signature_field("s")}),
               string_body(text));
}

// The bus's end of a socket pair, played by a script on a thread of its own.
class FakeBus {
 public:
  using Script = std::function<void(FakeBus&)>;

  explicit FakeBus(Script script) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client_ = UniqueFd(pair[0]);
    bus_ = UniqueFd(pair[1]);
    // Started last, once both descriptors are in place, because the script may use them at once.
    thread_ = std::thread([this, script] { script(*this); });
  }
  // The client's end is shut first, so that a script still waiting for the
  // client ends however the client left.
  ~FakeBus() {
    ::shutdown(client_.get(), SHUT_RDWR);
    // The join must come before the members are destroyed: the script still uses bus_ and in_, and
    // destroying a joinable std::thread ends the program.
    thread_.join();
  }

  int client() const { return client_.get(); }

  std::string line() {
    std::string got;
    char c;
    while (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) {
      // One byte at a time, so that nothing beyond the line's end is taken from the socket. If the
      // client leaves, the part read so far is returned.
      if (::read(bus_.get(), &c, 1) != 1) {
        return got;
      }
      got += c;
    }
    return got;
  }

  // The client's messages after BEGIN, until n have come.
  std::vector<dbus::Message> messages(std::size_t n) {
    std::vector<dbus::Message> out;
    while (out.size() < n) {
      // A message is taken only when its size is known and all its bytes are here; otherwise more
      // is read. One read may bring several messages or part of one, and what is left over stays
      // in in_ for the next call. If the client closes its end, fewer than n are returned.
      const auto size = dbus::message_size(in_);
      if (size && size.value() && in_.size() >= *size.value()) {
        out.push_back(dbus::parse_message(in_.substr(0, *size.value())).value());
        in_.erase(0, *size.value());
        continue;
      }
      char buffer[4096];
      const ssize_t got = ::read(bus_.get(), buffer, sizeof(buffer));
      if (got <= 0) {
        break;
      }
      in_.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  void send(const std::string& bytes, int fd = -1) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    // Aligned because the buffer is accessed through a cmsghdr pointer.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (fd >= 0) {
      header.msg_control = control;
      // Must be set before CMSG_FIRSTHDR, which gives null when the length has no room for a
      // header.
      header.msg_controllen = sizeof(control);
      cmsghdr* c = CMSG_FIRSTHDR(&header);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    // MSG_NOSIGNAL turns a write to a client that has already left into an error; otherwise
    // SIGPIPE would end the whole test program.
    EXPECT_EQ(::sendmsg(bus_.get(), &header, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Authentication as dbus-daemon answers it, then the client's BEGIN.
  void accept_client() {
    EXPECT_EQ(line(), dbus::external_auth_line(1000));
    send("OK 0123456789abcdef0123456789abcdef\r\n");
    EXPECT_EQ(line(), "NEGOTIATE_UNIX_FD\r\n");
    send("AGREE_UNIX_FD\r\n");
    // Exactly the seven bytes of BEGIN and its line end, so that messages sent right behind it
    // stay in the socket for messages().
    char begin[7];
    EXPECT_EQ(::read(bus_.get(), begin, 7), 7);
    EXPECT_EQ(std::string(begin, 7), "BEGIN\r\n");
  }

  void hang_up() { bus_.reset(); }

 private:
  UniqueFd client_;
  UniqueFd bus_;
  std::string in_;
  std::thread thread_;
};

Result<UniqueFd, std::string> call(FakeBus& bus, std::chrono::milliseconds timeout = 5s) {
  // The user id 1000 must match the one accept_client() expects. The timeout becomes a single
  // deadline for the whole exchange, and the descriptor still belongs to the FakeBus.
  return call_for_fd(bus.client(), 1000, kInhibit, std::chrono::steady_clock::now() + timeout);
}

TEST(SystemBusCall, TheReplysDescriptorComesBackAfterHelloAndWhateverElseCame) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  // Declared after the pipe's ends, so it is destroyed first: its script, which uses write_end by
  // reference, has finished before they close.
  FakeBus bus([&](FakeBus& b) {
    b.accept_client();
    // Waits for both messages before answering, so the client has to send its call without waiting
    // for the reply to Hello.
    const std::vector<dbus::Message> sent = b.messages(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].serial, 1u);
    EXPECT_EQ(sent[1].serial, 2u);
    EXPECT_EQ(sent[1].signature, "ssss");
    EXPECT_EQ(dbus::first_string(sent[1]), "idle");
    // The bus's NameAcquired signal and the Hello's reply come first.
    const std::string signal_fields =
        fields({std::string("\1\1o\0", 4) + string_body("/org/freedesktop/DBus"),
                std::string("\2\1s\0", 4) + string_body("org.freedesktop.DBus"),
                std::string("\3\1s\0", 4) + string_body("NameAcquired"), signature_field("s")});
    b.send(reply(4, signal_fields, string_body(":1.7")));
    b.send(method_return(1, "s", string_body(":1.7")));
    // The body's 0 is an index into the descriptors sent along, not a descriptor number; the 1 is
    // how many there are.
    b.send(method_return(2, "h", u32(0), 1), write_end.get());
  });

  Result<UniqueFd, std::string> held = call(bus);
  ASSERT_TRUE(held) << held.error();
  EXPECT_GE(held.value().get(), 3);
  EXPECT_EQ(::fcntl(held.value().get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // The same pipe: what goes into the descriptor comes out of the read end.
  ASSERT_EQ(::write(held.value().get(), "x", 1), 1);
  char got = 0;
  EXPECT_EQ(::read(read_end.get(), &got, 1), 1);
  EXPECT_EQ(got, 'x');
}

TEST(SystemBusCall, EachWayTheExchangeFailsSaysWhatWentWrong) {
  struct Case {
    const char* what;
    FakeBus::Script script;
    std::string error;
  };
  const Case cases[] = {
      {"refused",
       [](FakeBus& b) {
         b.line();
         b.send("REJECTED EXTERNAL\r\n");
       },
       "The system bus refused to let this user in"},
      {"no descriptors",
       [](FakeBus& b) {
         b.line();
         b.send("OK 0123\r\n");
         b.line();
         b.send("ERROR\r\n");
       },
       "The system bus cannot pass file descriptors"},
      {"hung up",
       [](FakeBus& b) {
         b.accept_client();
         // Both messages are read before hanging up: on Linux, closing a Unix socket with unread
         // data gives the other end ECONNRESET instead of a plain end of stream.
         b.messages(2);
         b.hang_up();
       },
       "The system bus closed the connection"},
      {"error reply to the call",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         b.send(method_return(1, "s", string_body(":1.7")));
         b.send(error_reply(2, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied"));
       },
       "Permission denied (org.freedesktop.DBus.Error.AccessDenied)"},
      {"error reply to Hello",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         // Only Hello is answered, so its error alone has to end the call.
         b.send(error_reply(1, "org.freedesktop.DBus.Error.LimitsExceeded", "Too many"));
       },
       "Too many (org.freedesktop.DBus.Error.LimitsExceeded)"},
      {"a descriptor announced but not sent",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         b.send(method_return(2, "h", u32(0), 1));
       },
       "Could not read the system bus's reply: descriptors missing"},
      {"a reply without a descriptor",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         b.send(method_return(2, "s", string_body("no")));
       },
       "Could not read the system bus's reply: no file descriptor"},
      {"not D-Bus",
       [](FakeBus& b) {
         b.accept_client();
         b.send("HTTP/1.1 400 Bad Request\r\n\r\n");
       },
       "Could not read the system bus's reply: not a D-Bus message (no byte-order mark)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBus bus(c.script);
    Result<UniqueFd, std::string> held = call(bus);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), c.error);
  }
}

TEST(SystemBusCall, ABusThatNeverAnswersRunsIntoTheDeadline) {
  FakeBus bus([](FakeBus& b) {
    b.accept_client();
    b.messages(2);
    // Then nothing, until the client has given up and closed its end.
    b.messages(1);
  });
  Result<UniqueFd, std::string> held = call(bus, 200ms);
  ASSERT_FALSE(held);
  // The number and the wording are those of ETIMEDOUT on Linux.
  EXPECT_EQ(held.error(), "No reply from the system bus: Connection timed out (errno 110)");
}

class BusSocket : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/nocto-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The space and the comma are there on purpose, so that the path has to be escaped in an
    // address.
    path_ = dir_ + "/bus socket,1";
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path_.c_str(), path_.size() + 1);
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    ASSERT_EQ(::listen(listener_.get(), 4), 0);
  }
  // The socket file is removed before the directory, since rmdir refuses one that is not empty.
  void TearDown() override {
    listener_.reset();
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string path_;
  UniqueFd listener_;
};

TEST_F(BusSocket, TheFirstUnixSocketThatAnswersIsTheOneUsed) {
  // The space and the comma escaped, as an address writes them.
  std::string escaped;
  for (const char c : path_) {
    escaped += c == ' ' ? std::string("%20") : c == ',' ? std::string("%2c") : std::string(1, c);
  }
  // The TCP entry and the missing path must be passed over to reach the third entry, whose extra
  // guid key must do no harm.
  const std::string address =
      "tcp:host=localhost,port=1;unix:path=" + dir_ + "/missing;unix:path=" + escaped + ",guid=1";
  Result<UniqueFd, int> connected = connect_to_bus(address);
  ASSERT_TRUE(connected) << connected.error();
  // The kernel completes a connection to a listening Unix socket before accept is called, so one
  // thread can do both in turn.
  UniqueFd accepted(::accept(listener_.get(), nullptr, nullptr));
  EXPECT_TRUE(accepted);
}

TEST_F(BusSocket, FailuresToConnectGiveTheirErrno) {
  struct Case {
    std::string address;
    int error;
  };
  // The 200-character name does not fit in sun_path, %zz is not a hexadecimal escape, and the last
  // two addresses have no Unix socket to try.
  const Case cases[] = {
      {"unix:path=" + dir_ + "/missing", ENOENT},
      {"unix:path=" + dir_ + "/" + std::string(200, 'x'), ENAMETOOLONG},
      {"unix:path=/a%zz", EINVAL},
      {"tcp:host=localhost,port=1", EINVAL},
      {"", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Result<UniqueFd, int> connected = connect_to_bus(c.address);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), c.error);
  }
}

}  // namespace
