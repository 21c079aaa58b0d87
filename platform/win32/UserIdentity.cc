// The process's user and the owner of a folder, through ntdll (see
// UserIdentity.h); the security descriptor built by hand, in the layout the
// system documents, as building it through advapi32 would need an import.
#include "platform/win32/UserIdentity.h"

#include <cstdint>
#include <cstring>

namespace moxtrace::platform {
namespace {

using NtStatus = LONG;
using OpenProcessTokenCall = NtStatus(NTAPI*)(HANDLE, ACCESS_MASK, PHANDLE);
using QueryTokenCall = NtStatus(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
using QuerySecurityCall = NtStatus(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

constexpr int kTokenUser = 1;   // TOKEN_INFORMATION_CLASS
constexpr int kTokenOwner = 4;  //

template <typename Call>
Call NtCall(const char* name) {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<Call>(
                                reinterpret_cast<void*>(::GetProcAddress(ntdll, name)));
}

// A SID's bytes: revision, sub-authority count, 6 bytes of authority, then
// 4 bytes a sub-authority. Empty when `size` cannot hold it.
std::vector<unsigned char> SidBytes(const void* sid, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(sid);
  if (sid == nullptr || size < 8 || bytes[0] != 1 ||
      size < 8 + 4 * static_cast<std::size_t>(bytes[1])) {
    return {};
  }
  return std::vector<unsigned char>(bytes, bytes + 8 + 4 * bytes[1]);
}

std::string SidText(const std::vector<unsigned char>& sid) {
  std::uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) {
    authority = authority << 8 | sid[static_cast<std::size_t>(i)];
  }
  std::string text = "S-1-" + std::to_string(authority);
  for (std::size_t at = 8; at + 4 <= sid.size(); at += 4) {
    std::uint32_t part = 0;
    std::memcpy(&part, &sid[at], 4);
    text += "-" + std::to_string(part);
  }
  return text;
}

// The SID the token's `what` (TOKEN_USER and TOKEN_OWNER both begin with a
// pointer to it) gives, or empty.
std::vector<unsigned char> TokenSid(QueryTokenCall query, HANDLE token, int what) {
  alignas(8) unsigned char buffer[256];
  ULONG size = 0;
  if (query(token, what, buffer, sizeof buffer, &size) != 0) {
    return {};
  }
  void* sid = nullptr;
  std::memcpy(&sid, buffer, sizeof sid);
  const auto* end = buffer + sizeof buffer;
  const auto* at = static_cast<const unsigned char*>(sid);
  return at >= buffer && at < end ? SidBytes(sid, static_cast<std::size_t>(end - at))
                                  : std::vector<unsigned char>();
}

void PutU16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<unsigned char>(v);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  }
}

}  // namespace

bool CurrentUser(UserIdentity* identity) {
  const auto openToken = NtCall<OpenProcessTokenCall>("NtOpenProcessToken");
  const auto queryToken = NtCall<QueryTokenCall>("NtQueryInformationToken");
  HANDLE token = nullptr;
  if (openToken == nullptr || queryToken == nullptr ||
      openToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
    return false;
  }
  identity->user = TokenSid(queryToken, token, kTokenUser);
  identity->owner = TokenSid(queryToken, token, kTokenOwner);
  ::CloseHandle(token);
  if (identity->user.empty()) {
    return false;
  }
  identity->userText = SidText(identity->user);
  return true;
}

bool OwnedBy(HANDLE handle, const UserIdentity& identity) {
  const auto querySecurity = NtCall<QuerySecurityCall>("NtQuerySecurityObject");
  alignas(8) unsigned char descriptor[1024];
  ULONG size = 0;
  if (querySecurity == nullptr ||
      querySecurity(handle, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                    &size) != 0 ||
      size > sizeof descriptor || size < 20) {
    return false;
  }
  // SECURITY_DESCRIPTOR_RELATIVE: the owner's offset at 4.
  std::uint32_t ownerAt = 0;
  std::memcpy(&ownerAt, descriptor + 4, 4);
  if (ownerAt == 0 || ownerAt >= size) {
    return false;
  }
  const std::vector<unsigned char> owner = SidBytes(descriptor + ownerAt, size - ownerAt);
  return !owner.empty() && (owner == identity.user || owner == identity.owner);
}

std::vector<unsigned char> OnlyUserDescriptor(const UserIdentity& identity) {
  // The descriptor (20 bytes), then its ACL (8) with one ACCESS_ALLOWED_ACE
  // (8 and the SID).
  constexpr std::size_t kDescriptor = 20;
  constexpr std::size_t kAcl = 8;
  constexpr std::size_t kAceHeader = 8;
  const std::size_t aceSize = kAceHeader + identity.user.size();
  std::vector<unsigned char> out(kDescriptor + kAcl + aceSize, 0);
  out[0] = SECURITY_DESCRIPTOR_REVISION;
  PutU16(out, 2, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED);
  PutU32(out, 16, static_cast<std::uint32_t>(kDescriptor));  // the DACL's offset
  out[kDescriptor] = ACL_REVISION;
  PutU16(out, kDescriptor + 2, static_cast<std::uint16_t>(kAcl + aceSize));
  PutU16(out, kDescriptor + 4, 1);  // one entry
  const std::size_t ace = kDescriptor + kAcl;
  out[ace] = ACCESS_ALLOWED_ACE_TYPE;
  out[ace + 1] = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  PutU16(out, ace + 2, static_cast<std::uint16_t>(aceSize));
  PutU32(out, ace + 4, FILE_ALL_ACCESS);
  std::memcpy(&out[ace + kAceHeader], identity.user.data(), identity.user.size());
  return out;
}

}  // namespace moxtrace::platform
