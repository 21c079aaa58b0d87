// The user this process runs as, and the ownership of the folders the
// queued modules' rings live in. From ntdll's token and security calls,
// looked up at run time: the DLL imports only kernel32 and msvcrt.
#ifndef MOXTRACE_PLATFORM_WIN32_USERIDENTITY_H_
#define MOXTRACE_PLATFORM_WIN32_USERIDENTITY_H_

#include <windows.h>

#include <string>
#include <vector>

namespace moxtrace::platform {

struct UserIdentity {
  std::vector<unsigned char> user;   // the token's user SID
  std::vector<unsigned char> owner;  // the owner SID of what the process makes
  std::string userText;              // the user SID as text, "S-1-5-21-..."
};

// The process's user; false when the system does not say.
bool CurrentUser(UserIdentity* identity);

// Whether the object behind `handle` (opened with READ_CONTROL) is owned by
// the user (its SID, or the owner SID the process gives what it makes).
bool OwnedBy(HANDLE handle, const UserIdentity& identity);

// A self-relative security descriptor whose one entry gives the user full
// access, protected from the parent's entries and inherited by everything
// made inside: only the user (and the system's administrators, who take
// what they want) enters a folder made with it.
std::vector<unsigned char> OnlyUserDescriptor(const UserIdentity& identity);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_WIN32_USERIDENTITY_H_
