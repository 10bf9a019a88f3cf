// The access list of the hand-over pipe: full control for the local system (the HID launcher
// service runs as it), the administrators and the user who runs this program; nobody else.
// These are the full-control entries of the default list, which also lets everyone and the
// anonymous logon read: another user could connect first and take the request.
#pragma once

#include <windows.h>

#include <cstddef>

class PipeSecurity {
public:
    PipeSecurity() noexcept = default;
    PipeSecurity(const PipeSecurity&) = delete;
    PipeSecurity& operator=(const PipeSecurity&) = delete;

    // False when the user's identity or the list could not be made.
    [[nodiscard]] bool build() noexcept;
    // Valid after a successful build, for as long as this object lives.
    [[nodiscard]] PSECURITY_DESCRIPTOR descriptor() noexcept { return &descriptor_; }

    // Access every entry grants.
    static constexpr DWORD kFullControl = FILE_ALL_ACCESS;

private:
    static constexpr std::size_t kEntries = 3;
    static constexpr std::size_t kAclBytes =
        sizeof(ACL) +
        kEntries * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE);

    alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
    // TOKEN_USER followed by the room its SID may take.
    alignas(void*) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE acl_[kAclBytes] = {};
    SECURITY_DESCRIPTOR descriptor_ = {};
};
