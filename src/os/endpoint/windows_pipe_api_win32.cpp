// The pipe seam over the system's calls.

#include "os/endpoint/windows_pipe_api.hpp"

#include "base/unique_resource.hpp"
#include "base/utf16.hpp"

#include <windows.h>

#include <aclapi.h>
#include <array>
#include <cstring>
#include <sddl.h>
#include <tlhelp32.h>
#include <vector>

namespace nocto::win32 {

namespace {

struct HandlePolicy {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};
using OwnedHandle = UniqueResource<HandlePolicy>;

// Search handles need a policy of their own: they are released by FindClose, not CloseHandle.
struct FindPolicy {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)::FindClose(handle); }
};

// A failed snapshot is INVALID_HANDLE_VALUE rather than null, so HandlePolicy would take the
// failure for a handle.
struct SnapshotPolicy {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};

struct LocalPolicy {
  using Value = HLOCAL;
  static Value invalid() { return nullptr; }
  static void close(Value memory) { (void)::LocalFree(memory); }
};
using OwnedLocal = UniqueResource<LocalPolicy>;

std::wstring wide(const std::string& text) {
  const std::u16string units = utf8_to_utf16(text);
  return {units.begin(), units.end()};
}

// The cast holds because wchar_t is 16 bits wide on Windows. The text must end in a null.
std::string narrow(const wchar_t* text) {
  return utf16_to_utf8_replacing_surrogates(reinterpret_cast<const char16_t*>(text));
}

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (::ConvertSidToStringSidW(sid, &text) == FALSE) {
    return std::nullopt;
  }
  // The system allocated the string with LocalAlloc; the guard frees it once narrow has made its
  // copy.
  const OwnedLocal owned(text);
  return narrow(text);
}

// The user and the administrator's group of a token that may be an
// impersonation token (CheckTokenMembership needs one, or none for this
// process's own).
std::optional<TokenUser> token_user(HANDLE token, bool impersonation) {
  // The system writes a TOKEN_USER followed by the SID it points to, so there is room for both at
  // their largest: 16 + 68 = 84 bytes in a 64-bit build.
  std::array<unsigned char, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> buffer{};
  DWORD size = 0;
  if (::GetTokenInformation(token, ::TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                            &size) == FALSE) {
    return std::nullopt;
  }
  TOKEN_USER user{};
  static_assert(sizeof(user) <= sizeof(buffer));
  // Copied out because a byte array promises no alignment for TOKEN_USER. The copy's Sid still
  // points into buffer, which must outlive the sid_text call.
  std::memcpy(&user, buffer.data(), sizeof(user));
  std::optional<std::string> sid = sid_text(user.User.Sid);
  if (!sid) {
    return std::nullopt;
  }
  std::array<unsigned char, SECURITY_MAX_SID_SIZE> administrators{};
  DWORD administrators_size = static_cast<DWORD>(administrators.size());
  BOOL member = FALSE;
  // A failure of either call counts as not an administrator: the user's SID is still returned,
  // with the lesser right.
  if (::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(),
                           &administrators_size) == FALSE ||
      ::CheckTokenMembership(impersonation ? token : nullptr, administrators.data(), &member) ==
          FALSE) {
    member = FALSE;
  }
  return TokenUser{std::move(*sid), member != FALSE};
}

// Holds no state: each call opens what it needs and frees it through a guard. A failed call
// becomes an empty result, so callers get no error code.
class SystemPipeApi final : public PipeApi {
 public:
  std::optional<std::vector<std::string>> pipe_names() override {
    WIN32_FIND_DATAW entry{};
    const UniqueResource<FindPolicy> find(::FindFirstFileW(L"\\\\.\\pipe\\*", &entry));
    if (!find) {
      // Finding no entry is an answer, an empty list; any other error means the pipes could not be
      // listed.
      return ::GetLastError() == ERROR_FILE_NOT_FOUND
                 ? std::optional<std::vector<std::string>>(std::vector<std::string>{})
                 : std::nullopt;
    }
    std::vector<std::string> names;
    // FindFirstFileW has already filled entry, so the first name is taken before asking for the
    // next. Whatever ends the search, the names read so far are returned.
    do {
      names.push_back(narrow(entry.cFileName));
    } while (::FindNextFileW(find.get(), &entry) != FALSE);
    return names;
  }

  std::vector<std::uint32_t> process_ids() override {
    std::vector<std::uint32_t> ids;
    const UniqueResource<SnapshotPolicy> snapshot(
        ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
      return ids;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more != FALSE;
         more = ::Process32NextW(snapshot.get(), &entry)) {
      ids.push_back(entry.th32ProcessID);
    }
    return ids;
  }

  bool pipe_exists(const std::string& path) override {
    // A pipe whose instances are all taken times out after the millisecond, and that error falls
    // through to the test below as existing. The errors listed there mean that no such pipe is
    // there or that the path cannot name one.
    if (::WaitNamedPipeW(wide(path).c_str(), 1) != FALSE) {
      return true;
    }
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_BAD_PATHNAME &&
           error != ERROR_INVALID_NAME && error != ERROR_INVALID_PARAMETER;
  }

  std::optional<std::uint32_t> client_process_id(Handle pipe) override {
    ULONG pid = 0;
    if (::GetNamedPipeClientProcessId(pipe, &pid) == FALSE) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(pid);
  }

  std::optional<std::uint32_t> server_process_id(Handle pipe) override {
    ULONG pid = 0;
    if (::GetNamedPipeServerProcessId(pipe, &pid) == FALSE) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(pid);
  }

  std::optional<TokenUser> client_user(Handle pipe) override {
    if (::ImpersonateNamedPipeClient(pipe) == FALSE) {
      return std::nullopt;
    }
    HANDLE token = nullptr;
    // Opened as this process, not as the client, whose token may not let
    // itself be read.
    const BOOL opened = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    // Back to this process's own identity before anything else.
    if (::RevertToSelf() == FALSE) {
      // The thread would go on as the client: nothing more may run on it.
      ::ExitProcess(1);
    }
    // Looked at only after the revert, so that a failed open also leaves the thread under its own
    // identity.
    if (opened == FALSE) {
      return std::nullopt;
    }
    const OwnedHandle owned(token);
    // The token handle still describes the client after the revert, so the lookups in token_user
    // run as this process but answer for the client.
    return token_user(token, true);
  }

  std::optional<TokenUser> own_user() override {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
      return std::nullopt;
    }
    const OwnedHandle owned(token);
    // The process token is a primary token, which CheckTokenMembership does not accept; false
    // makes token_user pass null there instead.
    return token_user(token, false);
  }

  std::optional<std::string> pipe_owner(Handle pipe) override {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // owner points inside descriptor and is not freed by itself; the guard keeps the whole block
    // until sid_text has copied the SID.
    const OwnedLocal owned(descriptor);
    return sid_text(owner);
  }

  std::optional<std::string> account_name(const std::string& sid) override {
    PSID binary = nullptr;
    if (::ConvertStringSidToSidW(wide(sid).c_str(), &binary) == FALSE) {
      return std::nullopt;
    }
    const OwnedLocal owned(binary);
    // A name or domain that does not fit in 256 characters makes the lookup fail, and the result
    // is then nothing rather than a cut name.
    std::array<wchar_t, 256> name{};
    std::array<wchar_t, 256> domain{};
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD domain_size = static_cast<DWORD>(domain.size());
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, binary, name.data(), &name_size, domain.data(), &domain_size,
                            &use) == FALSE ||
        name[0] == L'\0') {
      return std::nullopt;
    }
    // With domain "PC" and name "ann" the result is "PC\ann"; with an empty domain it is "ann",
    // without a leading backslash.
    std::string text = domain[0] == L'\0' ? std::string() : narrow(domain.data()) + "\\";
    return text + narrow(name.data());
  }
};

}  // namespace

// Built on the first call and shared by all callers, who must not delete it.
PipeApi& system_pipe_api() {
  static SystemPipeApi api;
  return api;
}

}  // namespace nocto::win32
