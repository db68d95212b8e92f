// SPDX-License-Identifier: MIT
#pragma once
// Stand-ins for the machine: a fixed list of volumes; and what the window
// tests share to set a window up over them (the scripted dialogs and the
// sandbox helpers are in TestSupport.h).

#include "TestSupport.h"
#include "controls/DriveList.h"
#include "main_window/frmMiniature.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace orv::test {

class FakeVolumes : public VolumeProvider {
public:
    std::vector<Volume> list;
    std::set<std::filesystem::path> notReady;
    // The places of this made-up home, found again at each call; none when not set.
    std::optional<PlaceEnvironment> placesOf;
    [[nodiscard]] std::vector<Volume> volumes() const override { return list; }
    [[nodiscard]] std::vector<Place> places() const override {
        return placesOf ? findPlaces(*placesOf) : std::vector<Place>{};
    }
    [[nodiscard]] bool isReady(const std::filesystem::path &root) const override {
        return !notReady.count(root) && VolumeProvider::isReady(root);
    }
};

// A main window's options over fakes: these dialogs, the one volume "/", and
// the program's folder.
inline frmMiniature::Options fakeWindowOptions(std::shared_ptr<FakeDialogs> dialogs,
                                               const std::filesystem::path &programFolder) {
    auto volumes = std::make_shared<FakeVolumes>();
    volumes->list = {{"/", QStringLiteral("/")}};
    frmMiniature::Options o;
    o.dialogs = std::move(dialogs);
    o.volumes = std::move(volumes);
    o.programFolder = programFolder;
    return o;
}

// Runs the search of the folder list's folder; true when its results are
// shown within 10 s.
[[nodiscard]] inline bool searchAndWait(frmMiniature &w) {
    QSignalSpy done(&w, &frmMiniature::searchFinished);
    w.cmdSearch_Click();
    return done.wait(10000);
}

} // namespace orv::test
