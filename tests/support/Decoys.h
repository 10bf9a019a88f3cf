// Programs named like an application a launcher checked, where the shell looks for a bare name
// before the application's App Paths entry: the current folder of the program that starts it,
// and a folder in front of PATH (what WINEPATH gives a Wine process). Each is a recorder copy,
// so a start of it shows; PATH is restored when the object goes.
#pragma once

#include "RecorderLog.h"
#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class Decoys {
public:
    // Where a decoy stands.
    enum class Place { currentFolder, pathFolder };

    explicit Decoys(const std::wstring& fileName) {
        for (const std::filesystem::path& folder : {currentFolder(), pathFolder()}) {
            std::filesystem::create_directories(folder);
            placeRecorder(folder / fileName);
        }
        fileName_ = fileName;
        wchar_t path[32767] = {};
        const DWORD length = ::GetEnvironmentVariableW(L"PATH", path, 32767);
        previousPath_.assign(path, length < 32767 ? length : 0);
        ::SetEnvironmentVariableW(L"PATH", (pathFolder().wstring() + L";" + previousPath_).c_str());
    }
    ~Decoys() { ::SetEnvironmentVariableW(L"PATH", previousPath_.c_str()); }
    Decoys(const Decoys&) = delete;
    Decoys& operator=(const Decoys&) = delete;

    // The folder to start the launcher in (or to make current), with its decoy.
    std::filesystem::path currentFolder() const { return root_.path() / L"current"; }
    // The folder in front of PATH, with its decoy.
    std::filesystem::path pathFolder() const { return root_.path() / L"on path"; }

    std::filesystem::path decoy(Place place) const {
        return (place == Place::currentFolder ? currentFolder() : pathFolder()) / fileName_;
    }
    // Leaves only the decoy at `place`: the current folder's would otherwise always be found
    // before the one on PATH.
    void keepOnly(Place place) const {
        const Place other =
            place == Place::currentFolder ? Place::pathFolder : Place::currentFolder;
        std::error_code ignored;
        std::filesystem::remove(decoy(other), ignored);
        placeRecorder(decoy(place));
    }
    // How many times any decoy ran, once none runs any more.
    size_t starts() const {
        return settledRecorderRecords(decoy(Place::currentFolder)).size() +
               settledRecorderRecords(decoy(Place::pathFolder)).size();
    }

private:
    TempFolder root_;
    std::wstring fileName_;
    std::wstring previousPath_;
};

} // namespace testing_support
