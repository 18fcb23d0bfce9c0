#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/security_descriptor.h"

namespace kq {

// Who may change the tool's state folders: the user, the system and the administrators, and
// nobody else, as on Linux a private directory belongs to its user alone.

// The access list the tool gives a folder it makes: the user, SYSTEM and Administrators with full
// control, inherited by everything made inside it, and no entry inherited from the folder above.
std::unique_ptr<BuiltSecurityDescriptor> OwnFolderSecurity();

// The principals a state folder may be changed by: the user, SYSTEM, Administrators, the owner
// this process gives what it makes, and the stand-ins for a child's creator or an object's owner.
std::vector<Sid> TrustedPrincipals();

// Whether anyone but the trusted could change the folder the descriptor belongs to: own it, put,
// replace or remove what is in it, or change its rights. Entries that only what is made inside
// inherits count too, as they would give others the records. A phrase naming the first such
// principal ("BUILTIN\Users may change it"), or empty when there is none.
std::string WhoElseMayChange(PSECURITY_DESCRIPTOR descriptor, const std::vector<Sid>& trusted);

// The same for an opened folder (its handle needs READ_CONTROL); a descriptor that cannot be read
// is a reason too.
std::string WhoElseMayChangeFolder(HANDLE folder);

}  // namespace kq
