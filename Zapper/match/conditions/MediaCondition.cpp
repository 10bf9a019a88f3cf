#include "Conditions.h"

#include "DebugOutput.h"
#include "UniqueHandle.h"
#include "Waits.h"

namespace {

// A disc recorder that still holds the recording marker is given five searches in all.
constexpr int kRecordingMarkerSearches = 5;
constexpr DWORD kSharingRetryPauseMs = 200;

// The marker files of each kind of disc.
constexpr wchar_t kBdavMarker[] = L"\\BDAV\\INFO.BDAV";
constexpr wchar_t kBdmvMarker[] = L"\\BDMV\\index.bdmv";
constexpr wchar_t kHdDvdMarker[] = L"\\HVDVD_TS\\HV000I01.IFO";
constexpr wchar_t kHdDvdIdMarker[] = L"\\ADV_OBJ\\DISCID.DAT";
constexpr wchar_t kHdDvdRecordingMarker[] = L"\\DVD_HDVR\\HR_MANGR.IFO";
constexpr wchar_t kDvdVideoMarker[] = L"\\VIDEO_TS\\VIDEO_TS.IFO";
constexpr wchar_t kDvdVideoRecordingMarker[] = L"\\DVD_RTAV\\VR_MANGR.IFO";

bool markerPresent(const std::wstring& drive, const wchar_t* marker) {
    const std::wstring pattern = drive + marker;
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &found));
    return search.valid();
}

// The recording marker is looked for by opening it, so that a recorder that still holds
// the file shows as a sharing violation, which the caller retries; `error` receives the
// platform's reason on failure.
bool markerReadable(const std::wstring& drive, const wchar_t* marker, DWORD& error) {
    const std::wstring path = drive + marker;
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = ::GetLastError();
    }
    return file.valid();
}

// The first drive letter whose type is CD-ROM, as "E:"; empty when there is none.
std::wstring firstOpticalDrive() {
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t drive[] = {letter, L':', L'\0'};
        if (::GetDriveTypeW(drive) == DRIVE_CDROM) {
            return drive;
        }
    }
    return std::wstring();
}

int discMatches(const std::wstring& drive, DWORD bits) {
    if (bits & kBluRay) {
        return markerPresent(drive, kBdavMarker) || markerPresent(drive, kBdmvMarker);
    }
    if ((bits & kHdDvd) &&
        (markerPresent(drive, kHdDvdMarker) || markerPresent(drive, kHdDvdIdMarker))) {
        return 1;
    }
    if ((bits & kHdDvdRecording) && markerPresent(drive, kHdDvdRecordingMarker)) {
        return 1;
    }
    if ((bits & kDvdVideo) && markerPresent(drive, kDvdVideoMarker)) {
        return 1;
    }
    if (bits & kDvdVideoRecording) {
        // A recorder may still hold the disc's manager file: retry a sharing violation
        // a few times before giving up.
        for (int search = 0; search < kRecordingMarkerSearches; ++search) {
            DWORD error = 0;
            if (markerReadable(drive, kDvdVideoRecordingMarker, error)) {
                return 1;
            }
            if (error != ERROR_SHARING_VIOLATION || search + 1 == kRecordingMarkerSearches) {
                break;
            }
            pauseFor(kSharingRetryPauseMs);
        }
    }
    return 0;
}

// Every kind of disc whose marker files the drive shows, as disc sub-test bits; looked at
// once, without the recording marker's retries.
DWORD discsOn(const std::wstring& drive) {
    const std::pair<DWORD, const wchar_t*> markers[] = {
        {kBluRay, kBdavMarker},
        {kBluRay, kBdmvMarker},
        {kHdDvd, kHdDvdMarker},
        {kHdDvd, kHdDvdIdMarker},
        {kHdDvdRecording, kHdDvdRecordingMarker},
        {kDvdVideo, kDvdVideoMarker},
        {kDvdVideoRecording, kDvdVideoRecordingMarker},
    };
    DWORD found = 0;
    for (const auto& marker : markers) {
        if (markerPresent(drive, marker.second)) {
            found |= marker.first;
        }
    }
    return found;
}

} // namespace

HRESULT MediaCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    return S_OK;
}

int MediaCondition::isMatch() {
    if (!cmdInfo_) {
        return 0;
    }
    handDebugOutputOver(); // a drive may take its time to answer
    const std::wstring drive = firstOpticalDrive();
    if (witness_) {
        witness_->discAsked = true;
        witness_->opticalDrive = drive;
        witness_->discsFound = drive.empty() ? 0 : discsOn(drive);
    }
    if (drive.empty()) {
        return 0; // also when negated
    }
    int result = discMatches(drive, cmdInfo_->Condition);
    if (cmdInfo_->ConditionMode == kConditionNegated) {
        result = !result;
    }
    return result;
}
