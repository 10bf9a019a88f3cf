# The compile settings of the suite's own code, one set for both build trees: the 32-bit suite
# and the 64-bit tree of stand-ins (sim/x64). Warnings are errors on our own targets only.
set(SUITE_WARNINGS -Wall -Wextra -Werror -Wshadow -Wformat=2
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)

# User-mode Windows code: wide texts, no min/max macros, the Windows 8 API.
set(SUITE_DEFINITIONS UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0602 WINVER=0x0602)
