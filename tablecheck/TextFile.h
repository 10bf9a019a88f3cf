// Table files and the installer's include are UTF-8 text.
#pragma once

#include <string>

namespace tablecheck {

// Reads a UTF-8 file, its byte-order mark dropped. False when it cannot be read or is no
// UTF-8.
[[nodiscard]] bool readTextFile(const std::wstring& path, std::wstring& text);

// Writes UTF-8 with a byte-order mark, which the installer compiler reads as such.
[[nodiscard]] bool writeTextFile(const std::wstring& path, const std::wstring& text);

// UTF-16 to UTF-8, as the checker writes to anything but a console.
std::string toUtf8(const std::wstring& text);

} // namespace tablecheck
