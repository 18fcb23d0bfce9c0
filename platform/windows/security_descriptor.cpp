#include "platform/windows/security_descriptor.h"

#include <sddl.h>

#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

// What GetTokenInformation answers for one class, in memory aligned for its structures.
std::vector<uint64_t> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
    return {};
  const UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), kind, nullptr, 0, &size);
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (buffer.empty() || !GetTokenInformation(token.get(), kind, buffer.data(), size, &size))
    return {};
  return buffer;
}

}  // namespace

Sid::Sid(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid))
    return;
  const DWORD length = GetLengthSid(sid);
  storage_.resize((length + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (!CopySid(length, storage_.data(), sid))
    storage_.clear();
}

bool Sid::operator==(PSID other) const {
  return !empty() && other != nullptr && IsValidSid(other) && EqualSid(get(), other);
}

Sid WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  DWORD storage[SECURITY_MAX_SID_SIZE / sizeof(DWORD)];
  DWORD size = sizeof storage;
  if (!CreateWellKnownSid(type, nullptr, storage, &size))
    return Sid();
  return Sid(storage);
}

Sid CurrentUserSid() {
  const std::vector<uint64_t> user = TokenInformation(TokenUser);
  return user.empty() ? Sid() : Sid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

Sid DefaultOwnerSid() {
  const std::vector<uint64_t> owner = TokenInformation(TokenOwner);
  return owner.empty() ? Sid() : Sid(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
}

std::string NameOfSid(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLength = 256;
  DWORD domainLength = 256;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
    const std::wstring_view domainText(domain, domainLength);
    return Utf8FromWide(domainText.empty() ? std::wstring(name, nameLength)
                                           : std::wstring(domainText) + L"\\" + name);
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text))
    return "an unknown account";
  std::string result = Utf8FromWide(text);
  LocalFree(text);
  return result;
}

BuiltSecurityDescriptor::BuiltSecurityDescriptor(const std::vector<AccessGrant>& grants,
                                                 bool protectFromParent) {
  valid_ = Build(grants, protectFromParent);
}

// AddAccessAllowedAceEx copies each identifier into the list: the grants need not outlive it.
bool BuiltSecurityDescriptor::Build(const std::vector<AccessGrant>& grants,
                                    bool protectFromParent) {
  DWORD size = sizeof(ACL);
  for (const AccessGrant& grant : grants) {
    if (grant.who.empty())
      return false;
    size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(grant.who.get());
  }
  list_.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  const auto acl = reinterpret_cast<ACL*>(list_.data());
  if (!InitializeAcl(acl, size, ACL_REVISION))
    return false;
  for (const AccessGrant& grant : grants) {
    if (!AddAccessAllowedAceEx(acl, ACL_REVISION, grant.inheritance, grant.rights, grant.who.get()))
      return false;
  }
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
    return false;
  }
  if (protectFromParent &&
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return false;
  }
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  return true;
}

}  // namespace kq
