// Binds the maker's hardware library, SysBridge.dll, at run time. Every caller tests the entry
// pointer first: a missing library or export skips the call, and out values stay zero.
#pragma once

#include "SysBridgeExports.h"
#include "UniqueHandle.h"

#include <windows.h>

class SysBridgeHelper {
public:
    // One entry type per export: SYSBRIDGE_GetWakeupCodeFn, ...
#define SYSBRIDGE_ENTRY_TYPE(name, result, parameters) using name##Fn = result(WINAPI*) parameters;
    SYSBRIDGE_EXPORTS(SYSBRIDGE_ENTRY_TYPE)
#undef SYSBRIDGE_ENTRY_TYPE

    SysBridgeHelper() = default;
    virtual ~SysBridgeHelper() = default;
    SysBridgeHelper(const SysBridgeHelper&) = delete;
    SysBridgeHelper& operator=(const SysBridgeHelper&) = delete;

    // Loads "SysBridge.dll" by name, from Zapper's folder or the system folder only, if not
    // loaded yet, and resolves every export still unresolved. 1 on success, 0 when the library
    // cannot be loaded.
    [[nodiscard]] int load();
    // Forgets the library and every export.
    void unload();
    bool loaded() const {
        return library_.valid();
    }

    // One entry pointer per export, in the list's order; null while unresolved.
#define SYSBRIDGE_ENTRY_MEMBER(name, result, parameters) name##Fn name = nullptr;
    SYSBRIDGE_EXPORTS(SYSBRIDGE_ENTRY_MEMBER)
#undef SYSBRIDGE_ENTRY_MEMBER

private:
    template <typename Function>
    void resolve(Function& entry, const char* name);

    UniqueModule library_;
};
