#include "PipeSecurity.h"

#include "UniqueHandle.h"

namespace {

bool wellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) noexcept {
    DWORD size = sizeof sid;
    return ::CreateWellKnownSid(type, nullptr, sid, &size) != FALSE;
}

} // namespace

bool PipeSecurity::build() noexcept {
    UniqueHandle token;
    DWORD size = 0;
    if (!wellKnownSid(WinLocalSystemSid, system_) ||
        !wellKnownSid(WinBuiltinAdministratorsSid, administrators_) ||
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
        !::GetTokenInformation(token.get(), TokenUser, user_, sizeof user_, &size)) {
        return false;
    }
    const PSID user = reinterpret_cast<const TOKEN_USER*>(user_)->User.Sid;
    auto* acl = reinterpret_cast<PACL>(acl_);
    if (!::InitializeAcl(acl, sizeof acl_, ACL_REVISION)) {
        return false;
    }
    for (const PSID sid : {static_cast<PSID>(system_), static_cast<PSID>(administrators_), user}) {
        if (!::AddAccessAllowedAce(acl, ACL_REVISION, kFullControl, sid)) {
            return false;
        }
    }
    return ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}
