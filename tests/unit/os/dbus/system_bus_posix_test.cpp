/*
 * Checks the client side of a D-Bus call that returns a file descriptor, against a bus played by
 * the test. FakeBus holds both ends of a socket pair and runs a script on its own thread: the
 * script takes the login lines, reads the client's Hello and Inhibit messages, and sends
 * hand-built replies with or without descriptors. Meanwhile the test thread runs call_for_fd on
 * the other end and looks at the descriptor or error text it gets. The later tests use real
 * listening sockets to check which user is claimed, which address is chosen and that connecting
 * respects the deadline.
 */
#include "os/dbus/system_bus_posix.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace nocto;
using namespace std::chrono_literals;

namespace {

// Every exchange here sends this call after Hello, so Hello has serial 1 and this call serial 2,
// the numbers that the scripted replies refer to.
const dbus::MethodCall kInhibit{
    "org.freedesktop.login1",
    "/org/freedesktop/login1",
    "org.freedesktop.login1.Manager",
    "Inhibit",
    {std::string("idle"), std::string("Nocto"), std::string("why"), std::string("block")}};

// Little-endian message bytes for the bus's side.
std::string u32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string pad8(std::string s) {
  // Rounds the size up to a multiple of 8: 13 becomes 20 / 8 * 8 = 16, and 16 stays 16.
  s.resize((s.size() + 7) / 8 * 8, '\0');
  return s;
}

// Header fields, each starting on an 8-byte boundary; the array ends with
// the last one's bytes.
std::string fields(std::initializer_list<std::string> each) {
  std::string out;
  for (const std::string& field : each) {
    // The padding goes in front of each field and not behind it. The last field keeps its bare
    // size, which is the length the header has to state.
    out = pad8(out) + field;
  }
  return out;
}

// A reply from the bus: fields is the header fields' bytes.
std::string reply(std::uint8_t type, const std::string& fields, const std::string& body) {
  std::string out = {'l', static_cast<char>(type), 0, 1};
  // The 100 is the bus's own serial. It can be the same in every message because a reply is
  // matched by its reply serial field.
  out += u32(static_cast<std::uint32_t>(body.size())) + u32(100) +
         u32(static_cast<std::uint32_t>(fields.size()));
  // The fixed part is 16 bytes, so padding header and fields together puts the body on a multiple
  // of 8. An unpadded body would be read from the wrong offset.
  return pad8(out + fields) + body;
}

std::string reply_serial_field(std::uint32_t serial) {
  // These bytes are the code 5, the signature length 1, 'u' and its NUL. They fill four bytes, so
  // the number that follows is already aligned. The explicit length keeps the NUL.
  return std::string("\5\1u\0", 4) + u32(serial);
}

std::string signature_field(const std::string& sig) {
  // The escape is octal: \10 is field code 8. The value is itself a signature, with a one-byte
  // length and no padding.
  return std::string("\10\1g\0", 4) + static_cast<char>(sig.size()) + sig + '\0';
}

std::string string_body(const std::string& s) {
  return u32(static_cast<std::uint32_t>(s.size())) + s + '\0';
}

std::string method_return(std::uint32_t serial, const std::string& sig, const std::string& body,
                          std::uint32_t fds = 0) {
  if (fds > 0) {
    // Field 9, octal \11, announces how many descriptors come with the message. It attaches none;
    // that is up to send, so a test can make the two disagree.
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
    // The thread starts last, when both ends of the pair are in place, because the script may use
    // them at once.
    thread_ = std::thread([this, script] { script(*this); });
  }
  // The client's end is shut first, so that a script still waiting for the
  // client ends however the client left.
  ~FakeBus() {
    ::shutdown(client_.get(), SHUT_RDWR);
    // Scripts may refer to the test's local variables, so the thread must have ended before those
    // go. A test declares such variables before its FakeBus, which is then destroyed first.
    thread_.join();
  }

  int client() const { return client_.get(); }

  // Reads one byte at a time so that nothing behind the line's end is taken from the socket. If
  // the client closes early, the part read so far is returned.
  std::string line() {
    std::string got;
    char c;
    while (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) {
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
      const auto size = dbus::message_size(in_);
      // One read may bring half a message or several. Whatever is left over stays in in_ for the
      // next round or the next call, and a message is taken out only when its full size is there.
      if (size && size.value() && in_.size() >= *size.value()) {
        out.push_back(dbus::parse_message(in_.substr(0, *size.value())).value());
        in_.erase(0, *size.value());
        continue;
      }
      char buffer[4096];
      const ssize_t got = ::read(bus_.get(), buffer, sizeof(buffer));
      // The client has closed its end or the read failed, so fewer than n messages are returned.
      // Callers that index the result have to check its size first.
      if (got <= 0) {
        break;
      }
      in_.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  // The bytes with copies descriptors of fd (one unless told) riding on them.
  void send(const std::string& bytes, int fd = -1, std::size_t copies = 1) {
    // Descriptors in flight count against the sender's limit, which is this
    // process's: what was sent before is read first.
    int unread = 0;
    while (fd >= 0 && ::ioctl(bus_.get(), SIOCOUTQ, &unread) == 0 && unread > 0) {
      std::this_thread::sleep_for(1ms);
    }
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    // The buffer is sized with CMSG_SPACE, which includes the padding behind the data, while
    // cmsg_len below uses CMSG_LEN, which leaves that padding out.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * copies));
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (fd >= 0) {
      header.msg_control = control.data();
      header.msg_controllen = control.size();
      cmsghdr* c = CMSG_FIRSTHDR(&header);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * copies);
      for (std::size_t i = 0; i < copies; ++i) {
        // The same descriptor number is repeated; the receiver gets a separate new descriptor for
        // each copy.
        std::memcpy(CMSG_DATA(c) + i * sizeof(int), &fd, sizeof(int));
      }
    }
    // With MSG_NOSIGNAL, a client that has already gone makes this check fail instead of ending
    // the test program with SIGPIPE.
    EXPECT_EQ(::sendmsg(bus_.get(), &header, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Authentication as dbus-daemon answers it, then the client's BEGIN.
  void accept_client() {
    // The order matches the client's: user, permission to pass descriptors, then BEGIN. Each
    // answer is sent after its line was read, since the client waits for it before going on.
    EXPECT_EQ(line(), dbus::external_auth_line(1000));
    send("OK 0123456789abcdef0123456789abcdef\r\n");
    EXPECT_EQ(line(), "NEGOTIATE_UNIX_FD\r\n");
    send("AGREE_UNIX_FD\r\n");
    // No more than the seven bytes of BEGIN are asked for. The client may send its messages right
    // behind it, and they have to stay in the socket for messages.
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

// The user 1000 has to match the one that accept_client expects.
Result<UniqueFd, std::string> call(FakeBus& bus, std::chrono::milliseconds timeout = 5s) {
  return call_for_fd(bus.client(), 1000, kInhibit, std::chrono::steady_clock::now() + timeout);
}

TEST(SystemBusCall, TheReplysDescriptorComesBackAfterHelloAndWhateverElseCame) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  FakeBus bus([&](FakeBus& b) {
    b.accept_client();
    const std::vector<dbus::Message> sent = b.messages(2);
    // A failed ASSERT here leaves the script and not the test; it guards the indexing below
    // against a client that sent too little.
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
    // The body's 0 is an index into the descriptors that came with this message, and the 1
    // announces how many there are.
    b.send(method_return(2, "h", u32(0), 1), write_end.get());
  });

  Result<UniqueFd, std::string> held = call(bus);
  ASSERT_TRUE(held) << held.error();
  // The numbers 0 to 2 belong to the standard streams.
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
  // Each script plays the exchange correctly up to one point and then departs from it, so the
  // error text shows at which step the client stopped.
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
      {"error reply with terminal controls",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         b.send(method_return(1, "s", string_body(":1.7")));
         // The literal is split after \x9b because a hex escape takes in all hex digits that
         // follow, and the 3 and 1 would become part of it. In the expected text a control byte
         // appears as three octal digits: 0x1b as \033, and the pair 0xc2 0x9b as \302\233.
         b.send(error_reply(2, "org.example.Error\x1b[2J",
                            "Denied\r\n\x1b]0;owned\x07\xc2\x9b"
                            "31mred"));
       },
       "Denied\\015\\012\\033]0;owned\\007\\302\\23331mred (org.example.Error\\033[2J)"},
      {"error reply to Hello",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         // Both messages were already sent, yet the failed Hello decides the outcome: the call
         // ends without an answer to serial 2.
         b.send(error_reply(1, "org.freedesktop.DBus.Error.LimitsExceeded", "Too many"));
       },
       "Too many (org.freedesktop.DBus.Error.LimitsExceeded)"},
      {"a descriptor announced but not sent",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         // The header announces one descriptor and send is given none, so the index 0 in the body
         // has nothing to refer to.
         b.send(method_return(2, "h", u32(0), 1));
       },
       "Could not read the system bus's reply: descriptors missing"},
      {"a reply without a descriptor",
       [](FakeBus& b) {
         b.accept_client();
         b.messages(2);
         // This is a proper answer to the call, but it holds a string where a descriptor is
         // needed.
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
  // The number 110 is ETIMEDOUT on Linux.
  EXPECT_EQ(held.error(), "No reply from the system bus: Connection timed out (errno 110)");
}

std::string name_acquired_signal() {
  const std::string signal_fields =
      fields({std::string("\1\1o\0", 4) + string_body("/org/freedesktop/DBus"),
              std::string("\2\1s\0", 4) + string_body("org.freedesktop.DBus"),
              std::string("\3\1s\0", 4) + string_body("NameAcquired"), signature_field("s")});
  return reply(4, signal_fields, string_body(":1.7"));
}

// How many descriptors this process has open.
std::size_t open_descriptors() {
  // The count includes the entries "." and ".." and the descriptor used for reading the directory.
  // It is higher than the true number by the same amount each time, which does no harm when two
  // counts are compared.
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dir != nullptr && ::readdir(dir) != nullptr) {
    ++count;
  }
  if (dir != nullptr) {
    ::closedir(dir);
  }
  return count;
}

TEST(SystemBusCall, ADescriptorThatCameWithAnotherMessageIsNeverTheReplys) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  // Taken after the pipe is opened and before the bus exists. The inner block then closes the
  // socket pair and the result, so any difference at the end is a descriptor the client kept.
  const std::size_t before = open_descriptors();
  {
    FakeBus bus([&](FakeBus& b) {
      b.accept_client();
      b.messages(2);
      // A signal that declares no descriptor and brings one, then a reply
      // that declares one and brings none.
      b.send(name_acquired_signal(), write_end.get());
      b.send(method_return(1, "s", string_body(":1.7")));
      b.send(method_return(2, "h", u32(0), 1));
    });
    Result<UniqueFd, std::string> held = call(bus);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "Could not read the system bus's reply: descriptors missing");
  }
  EXPECT_EQ(open_descriptors(), before);
}

// Signals with many descriptors each, more in all than the process may open:
// each message's descriptors are closed with it, so the reply's still fits.
TEST(SystemBusCall, DescriptorsOfMessagesNotWaitedForDoNotPileUp) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Leaves room for about 80 more descriptors. Ten signals with 30 each bring 300, so keeping them
  // until the reply comes would run into the limit.
  low.rlim_cur = open_descriptors() + 80;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Declared outside the block so that the descriptor outlives the bus; the text shows if the call
  // was never made.
  Result<UniqueFd, std::string> held = make_err(std::string("not called"));
  {
    FakeBus bus([&](FakeBus& b) {
      b.accept_client();
      b.messages(2);
      b.send(method_return(1, "s", string_body(":1.7")));
      for (int i = 0; i < 10; ++i) {
        b.send(name_acquired_signal(), write_end.get(), 30);
      }
      b.send(method_return(2, "h", u32(0), 1), write_end.get());
    });
    held = call(bus);
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
  // The old limit is back before this check, because a failing ASSERT leaves the test at once and
  // later tests would run with the low limit.
  ASSERT_TRUE(held) << held.error();
  ASSERT_EQ(::write(held.value().get(), "x", 1), 1);
}

// Sets an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      // The value is copied, since the pointer from getenv may not stay valid once the variable is
      // set anew.
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again and not left empty, since the two can
    // mean different things to a reader.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is kept without a copy, so the name has to live as long as this object; a string
  // literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// The bus checks the claimed user against the effective one it sees on the
// socket, so that is the one to claim.
TEST(SystemBusCall, AuthenticatesAsTheEffectiveUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run with another effective user";
  }
  // The process number keeps test runs at the same time from claiming the same name. An abstract
  // socket has no file permissions, so the unprivileged user can connect to it.
  const std::string name = "nocto-test-euid-" + std::to_string(::getpid());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The first byte of sun_path stays 0, which marks the address as abstract, and the name starts
  // behind it.
  std::memcpy(where.sun_path + 1, name.data(), name.size());
  // The length ends with the name's last byte. Zeros after it would count as part of an abstract
  // name, and the client's address would no longer match.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&where), length), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  std::string first_line;
  std::thread server([&] {
    UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    char c;
    // Reads the first line and then closes the connection without an answer, so the call fails
    // instead of waiting for its deadline.
    while (::read(peer.get(), &c, 1) == 1 && c != '\n') {
      first_line += c;
    }
  });
  ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", "unix:abstract=" + name);
  // Changes the effective user alone; the real one stays root, which makes it possible to switch
  // back after the call.
  ASSERT_EQ(::seteuid(65534), 0);
  Result<UniqueFd, std::string> held = call_system_bus_for_fd(kInhibit, 2s);
  ASSERT_EQ(::seteuid(0), 0);
  // The server thread writes first_line, so it must have ended before the line is read below.
  server.join();
  EXPECT_FALSE(held);
  EXPECT_EQ(first_line + "\n", dbus::external_auth_line(65534));
}

class BusSocket : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/nocto-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The space and the comma force an address to escape this path: a bare comma would end the
    // value.
    path_ = dir_ + "/bus socket,1";
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path_.c_str(), path_.size() + 1);
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    ASSERT_EQ(::listen(listener_.get(), 4), 0);
  }
  void TearDown() override {
    // The socket's file must go before the directory, because rmdir removes only empty ones.
    listener_.reset();
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string path_;
  UniqueFd listener_;
};

// The path with its space and comma escaped, as an address writes them.
std::string escaped(const std::string& path) {
  std::string out;
  for (const char c : path) {
    out += c == ' ' ? std::string("%20") : c == ',' ? std::string("%2c") : std::string(1, c);
  }
  return out;
}

TEST_F(BusSocket, TheFirstUnixSocketThatAnswersIsTheOneUsed) {
  // The first entry is no unix socket, the second has no file behind it, and the third is the
  // listener with an extra key. Reaching it shows that one failed connection does not end the
  // search.
  const std::string address = "tcp:host=localhost,port=1;unix:path=" + dir_ +
                              "/missing;unix:path=" + escaped(path_) + ",guid=1";
  Result<UniqueFd, int> connected = connect_to_bus(address, std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(connected) << connected.error();
  // Accepting a connection shows that the client reached this very listener.
  UniqueFd accepted(::accept(listener_.get(), nullptr, nullptr));
  EXPECT_TRUE(accepted);
}

TEST_F(BusSocket, FailuresToConnectGiveTheirErrno) {
  struct Case {
    std::string address;
    int error;
  };
  // The 200 characters do not fit into sun_path, which holds 108 bytes on Linux, and this is
  // reported instead of cutting the path short. An unreadable address and one without a unix
  // socket both give EINVAL.
  const Case cases[] = {
      {"unix:path=" + dir_ + "/missing", ENOENT},
      {"unix:path=" + dir_ + "/" + std::string(200, 'x'), ENAMETOOLONG},
      {"unix:path=/a%zz", EINVAL},
      {"tcp:host=localhost,port=1", EINVAL},
      {"", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Result<UniqueFd, int> connected =
        connect_to_bus(c.address, std::chrono::steady_clock::now() + 5s);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), c.error);
  }
}

// A listener whose backlog is full takes no more connections until it
// accepts one; the call gives up at its deadline rather than wait for that.
TEST_F(BusSocket, AListenerWithAFullBacklogRunsIntoTheDeadline) {
  // Keeps the connected sockets open, so that the places they take in the backlog stay taken
  // during the call.
  std::vector<UniqueFd> waiting;
  for (int i = 0; i < 64; ++i) {
    // Being non-blocking, connect returns EAGAIN once the backlog is full. A blocking one would
    // hang the test here.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path_.c_str(), path_.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    waiting.push_back(std::move(fd));
  }
  ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + escaped(path_));
  std::promise<Result<UniqueFd, std::string>> done;
  std::future<Result<UniqueFd, std::string>> result = done.get_future();
  // The call runs on its own thread so that the test can wait for it for a limited time and report
  // a hang as a failure.
  std::thread caller([&] { done.set_value(call_system_bus_for_fd(kInhibit, 300ms)); });
  const bool ended = result.wait_for(10s) == std::future_status::ready;
  if (!ended) {
    // Closing the listener wakes a connect that waits for it.
    listener_.reset();
  }
  // Joined before the checks, because a failing ASSERT returns at once and destroying a thread
  // that is still joinable ends the program.
  caller.join();
  ASSERT_TRUE(ended) << "the call did not end at its deadline";
  const Result<UniqueFd, std::string> held = result.get();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "Could not connect to the system bus: Connection timed out (errno 110)");
}

}  // namespace
