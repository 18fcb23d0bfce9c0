#include "platform/windows/folder_rights.h"

#include <aclapi.h>

#include <algorithm>

namespace kq {
namespace {

// Rights that let their holder put, replace or remove something in a folder, or take it over.
// Writing attributes alone is left out: it changes no record.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER |
                                        GENERIC_WRITE | GENERIC_ALL;

bool IsTrusted(PSID sid, const std::vector<Sid>& trusted) {
  return std::any_of(trusted.begin(), trusted.end(),
                     [&](const Sid& known) { return known == sid; });
}

bool IsDenial(BYTE type) {
  return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Allowing entries whose identifier follows the mask directly.
bool IsPlainAllowance(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
}

// What one entry of the list lets someone untrusted do, as a phrase; empty when nothing.
std::string WhatTheEntryAllows(const ACE_HEADER& header, const std::vector<Sid>& trusted) {
  if (IsDenial(header.AceType))
    return {};
  const auto& entry = reinterpret_cast<const ACCESS_ALLOWED_ACE&>(header);
  if ((entry.Mask & kChangingRights) == 0)
    return {};
  if (!IsPlainAllowance(header.AceType))
    return "an access entry of a kind the tool does not judge lets someone change it";
  const PSID who = const_cast<DWORD*>(&entry.SidStart);
  if (IsTrusted(who, trusted))
    return {};
  return NameOfSid(who) + " may change it";
}

}  // namespace

std::unique_ptr<BuiltSecurityDescriptor> OwnFolderSecurity() {
  constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  return std::make_unique<BuiltSecurityDescriptor>(
      std::vector<AccessGrant>{
          {CurrentUserSid(), FILE_ALL_ACCESS, kInherited},
          {WellKnownSid(WinLocalSystemSid), FILE_ALL_ACCESS, kInherited},
          {WellKnownSid(WinBuiltinAdministratorsSid), FILE_ALL_ACCESS, kInherited}},
      /*protectFromParent=*/true);
}

std::vector<Sid> TrustedPrincipals() {
  std::vector<Sid> trusted{CurrentUserSid(), WellKnownSid(WinLocalSystemSid),
                           WellKnownSid(WinBuiltinAdministratorsSid),
                           WellKnownSid(WinCreatorOwnerSid)};
  if (Sid owner = DefaultOwnerSid(); !owner.empty())
    trusted.push_back(std::move(owner));
  if (Sid ownerRights = WellKnownSid(WinCreatorOwnerRightsSid); !ownerRights.empty())
    trusted.push_back(std::move(ownerRights));
  return trusted;
}

std::string WhoElseMayChange(PSECURITY_DESCRIPTOR descriptor, const std::vector<Sid>& trusted) {
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || owner == nullptr)
    return "nobody is recorded as its owner";
  // An owner may always change the rights, whatever the list says.
  if (!IsTrusted(owner, trusted))
    return NameOfSid(owner) + " owns it";
  BOOL present = FALSE;
  BOOL listDefaulted = FALSE;
  ACL* list = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &listDefaulted))
    return "its rights cannot be read";
  if (!present || list == nullptr)
    return "it has no access list, so everyone may change it";
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(list, index, &entry))
      return "its rights cannot be read";
    if (std::string allowed = WhatTheEntryAllows(*static_cast<ACE_HEADER*>(entry), trusted);
        !allowed.empty()) {
      return allowed;
    }
  }
  return {};
}

std::string WhoElseMayChangeFolder(HANDLE folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "its rights cannot be read";
  }
  std::string answer = WhoElseMayChange(descriptor, TrustedPrincipals());
  LocalFree(descriptor);
  return answer;
}

}  // namespace kq
