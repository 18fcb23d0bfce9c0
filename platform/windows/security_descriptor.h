#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/win32_api.h"

namespace kq {

// A security identifier, held in memory aligned as the structure needs.
class Sid {
 public:
  Sid() = default;
  // A copy of the identifier `sid` points to.
  explicit Sid(PSID sid);

  PSID get() const { return empty() ? nullptr : const_cast<DWORD*>(storage_.data()); }
  bool empty() const { return storage_.empty(); }
  bool operator==(PSID other) const;

 private:
  std::vector<DWORD> storage_;
};

Sid WellKnownSid(WELL_KNOWN_SID_TYPE type);
// The user this process runs as; empty when its token cannot be read.
Sid CurrentUserSid();
// The owner the process gives the objects it makes: the user, or Administrators in an elevated
// run. Empty when its token cannot be read.
Sid DefaultOwnerSid();
// A principal as a person knows it ("BUILTIN\Users"), or the identifier's text.
std::string NameOfSid(PSID sid);

// One entry of an access list: who, which rights, and whether what is made inside inherits it
// (OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE).
struct AccessGrant {
  Sid who;
  ACCESS_MASK rights = 0;
  BYTE inheritance = 0;
};

// A security descriptor that allows exactly the given grants and nothing else; with
// `protectFromParent` the entries of the folder it is made in are not inherited. It holds the
// memory its pointers refer to, so it stays where it is made.
class BuiltSecurityDescriptor {
 public:
  BuiltSecurityDescriptor(const std::vector<AccessGrant>& grants, bool protectFromParent);
  BuiltSecurityDescriptor(const BuiltSecurityDescriptor&) = delete;
  BuiltSecurityDescriptor& operator=(const BuiltSecurityDescriptor&) = delete;

  // False when a principal was unknown or the list could not be built.
  bool valid() const { return valid_; }
  PSECURITY_DESCRIPTOR get() { return valid_ ? &descriptor_ : nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }

 private:
  bool Build(const std::vector<AccessGrant>& grants, bool protectFromParent);

  std::vector<DWORD> list_;  // the ACL, aligned as it must be
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool valid_ = false;
};

}  // namespace kq
