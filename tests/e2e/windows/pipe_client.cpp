// A client of a countdown's named pipe for the hostile-client tests: it says
// what it is told to, or nothing, and prints what the countdown answers.
//
//   nocto_pipe_client.exe PID send TEXT    TEXT with \xHH for any byte
//   nocto_pipe_client.exe PID flood BYTES  that many bytes, no line feed
//   nocto_pipe_client.exe PID silent COUNT that many connections, each
//                                          saying nothing
//
// It finds the pipe by the name a countdown of this user gives it,
// \\.\pipe\PREFIX-SID-PID (PREFIX from NOCTO_PIPE_PREFIX, or nocto), waiting
// for a free instance as long as it takes. It prints "connected" once every
// connection is made, then what each connection read until the countdown
// dropped it, as "reply N: TEXT" (TEXT with \xHH for bytes outside printable
// ASCII). Exit status 0, or 2 when a connection could not be made.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <string>
#include <vector>

namespace {

std::wstring own_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return L"";
  }
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  std::wstring sid;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
      sid = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

std::wstring pipe_path(const wchar_t* pid) {
  wchar_t prefix[128] = L"nocto";
  const DWORD length = ::GetEnvironmentVariableW(L"NOCTO_PIPE_PREFIX", prefix, 128);
  if (length == 0 || length >= 128) {
    std::wcscpy(prefix, L"nocto");
  }
  return std::wstring(L"\\\\.\\pipe\\") + prefix + L"-" + own_sid() + L"-" + pid;
}

HANDLE connect(const std::wstring& path) {
  for (int attempt = 0; attempt < 60; ++attempt) {
    HANDLE pipe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      return pipe;
    }
    if (::GetLastError() != ERROR_PIPE_BUSY) {
      return INVALID_HANDLE_VALUE;
    }
    ::WaitNamedPipeW(path.c_str(), 1000);
  }
  return INVALID_HANDLE_VALUE;
}

std::string decode(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    if (p[0] == L'\\' && p[1] == L'x' && p[2] != L'\0' && p[3] != L'\0') {
      const wchar_t digits[3] = {p[2], p[3], L'\0'};
      out += static_cast<char>(std::wcstoul(digits, nullptr, 16));
      p += 3;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

std::string read_all(HANDLE pipe) {
  std::string got;
  char chunk[256];
  DWORD n = 0;
  while (::ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
    got.append(chunk, n);
  }
  return got;
}

void print_reply(std::size_t index, const std::string& reply) {
  std::printf("reply %zu: ", index);
  for (const char c : reply) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      std::putchar(byte);
    } else {
      std::printf("\\x%02x", byte);
    }
  }
  std::putchar('\n');
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nocto_pipe_client PID send TEXT|flood BYTES|silent COUNT\n");
    return 2;
  }
  // Line feeds as they are, for the test to compare.
  (void)_setmode(_fileno(stdout), _O_BINARY);
  const std::wstring path = pipe_path(argv[1]);
  const std::wstring mode = argv[2];
  const std::size_t count = mode == L"silent" ? std::wcstoul(argv[3], nullptr, 10) : 1;
  std::vector<HANDLE> pipes;
  for (std::size_t i = 0; i < count; ++i) {
    HANDLE pipe = connect(path);
    if (pipe == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "could not connect: %lu\n", ::GetLastError());
      return 2;
    }
    pipes.push_back(pipe);
  }
  std::printf("connected\n");
  std::fflush(stdout);
  if (mode != L"silent") {
    const std::string bytes =
        mode == L"send" ? decode(argv[3]) : std::string(std::wcstoul(argv[3], nullptr, 10), 'x');
    DWORD written = 0;
    // A flood blocks once the pipe is full, until the countdown drops it.
    (void)::WriteFile(pipes[0], bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  for (std::size_t i = 0; i < pipes.size(); ++i) {
    print_reply(i, read_all(pipes[i]));
    ::CloseHandle(pipes[i]);
  }
  return 0;
}
