// Tilehop's request and reply: any command-line text into the 260-character request buffer,
// the request's bytes in the OEM code page and in UTF-8, and any reply bytes from the service.
#include "FuzzInput.h"
#include "Request.h"

#include <cstring>
#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const std::wstring commandLine = input.wideToZero();

    wchar_t buffer[kRequestChars + 1];
    std::wmemset(buffer, L'\0', kRequestChars);
    buffer[kRequestChars] = L'#'; // past the buffer: must stay untouched
    const bool filled = fillRequest(commandLine.c_str(), buffer, kRequestChars);
    FUZZ_CHECK(buffer[kRequestChars] == L'#');
    FUZZ_CHECK(filled == (commandLine.size() < kRequestChars));
    if (filled) {
        FUZZ_CHECK(commandLine.empty() ? std::wcscmp(buffer, kSwitchRequest) == 0
                                       : commandLine == buffer);

        UniqueHeapPtr<char> bytes;
        DWORD count = 0;
        const UINT codePage = (choice & 1) ? CP_UTF8 : CP_OEMCP;
        const HRESULT encoded = encodeRequest(buffer, codePage, bytes, count);
        if (encoded == S_OK) {
            FUZZ_CHECK(bytes && count >= 1 && bytes.get()[count - 1] == '\0');
            // The one write carries the text and its zero, and nothing after the zero.
            FUZZ_CHECK(std::strlen(bytes.get()) == count - 1);
        } else {
            FUZZ_CHECK(encoded == E_FAIL && !bytes && count == 0);
        }
    }

    std::size_t replyBytes = 0;
    const std::uint8_t* reply = input.rest(replyBytes);
    const DWORD offered =
        static_cast<DWORD>(replyBytes > kReplyMaxBytes ? kReplyMaxBytes : replyBytes);
    UniqueHeapPtr<wchar_t> text;
    const UINT replyPage = (choice & 2) ? CP_UTF8 : CP_ACP;
    const HRESULT decoded =
        decodeReply(reinterpret_cast<const char*>(reply), offered, replyPage, text);
    if (decoded == S_OK) {
        FUZZ_CHECK(text);
        const std::size_t length = std::wcslen(text.get());
        FUZZ_CHECK(length <= offered);
        const bool ok =
            offered >= 2 && reply[0] == 'O' && reply[1] == 'K' && (offered == 2 || reply[2] == 0);
        FUZZ_CHECK(isAcceptedReply(text.get()) == ok);
    } else {
        FUZZ_CHECK(!text);
    }
    return 0;
}
