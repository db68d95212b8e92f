// SPDX-License-Identifier: MIT
#pragma once
// The drive list over the mounted volumes. A "drive" is a volume's root; setting
// the list to a path selects the volume that holds it. Each volume remembers
// the folder last shown on it in this run, at first its root.
//
// After the volumes come the places where Windows programs live (prefixes,
// bottles, games, removable media): choosing one is choosing a drive whose
// root is the place's folder. They are read by readPlaces (the window calls
// it once it has shown itself: finding them reads the user's folders) and
// again each time the list opens, so media come and go as they are mounted.

#include "places/Places.h"

#include <QComboBox>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orv {

struct Volume {
    std::filesystem::path root;
    QString label; // what the list shows
};

// Where the volumes come from; tests give a fake list.
class VolumeProvider {
public:
    virtual ~VolumeProvider() = default;
    [[nodiscard]] virtual std::vector<Volume> volumes() const = 0;
    // False for a volume that is not ready: its root cannot be listed.
    [[nodiscard]] virtual bool isReady(const std::filesystem::path &root) const;
    // The places listed after the volumes; none unless a provider finds them.
    [[nodiscard]] virtual std::vector<Place> places() const { return {}; }
};

// The mounted volumes of this machine, pseudo file systems left out, and this
// user's places.
class SystemVolumes : public VolumeProvider {
public:
    [[nodiscard]] std::vector<Volume> volumes() const override;
    [[nodiscard]] std::vector<Place> places() const override;
};

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr, std::shared_ptr<VolumeProvider> provider = nullptr);
    void setProvider(std::shared_ptr<VolumeProvider> provider);
    [[nodiscard]] VolumeProvider &provider() const { return *provider_; }

    // The current drive (a volume's root).
    [[nodiscard]] std::filesystem::path drive() const;
    // Selects the volume holding path; raises changed() when the drive is another.
    void setDrive(const std::filesystem::path &path);
    // The volume that holds path (the longest root that is a prefix of it).
    [[nodiscard]] std::filesystem::path volumeOf(const std::filesystem::path &path) const;

    void rememberFolder(const std::filesystem::path &folder);
    [[nodiscard]] std::filesystem::path currentFolderOf(const std::filesystem::path &drive) const;

    // How a place's entry reads; "Label [kind]" until the window gives its texts.
    void setPlaceText(std::function<QString(const Place &)> text);
    [[nodiscard]] const std::vector<Place> &places() const { return places_; }
    // The place shown, or null when the drive is a volume.
    [[nodiscard]] const Place *currentPlace() const;
    // Shows the deepest place whose folder holds path, without raising
    // changed(); false, and nothing changes, when no place holds it.
    bool showPlaceOf(const std::filesystem::path &path);

    // Reads the places (again), keeping the place shown while it is there.
    void readPlaces();
    // Reads the places again before the list drops down.
    void showPopup() override;
    static constexpr int kMaxPopupWidth = 480;

protected:
    bool event(QEvent *event) override;

Q_SIGNALS:
    void changed();

private:
    void reload();
    std::shared_ptr<VolumeProvider> provider_;
    std::vector<Volume> volumes_;
    std::vector<Place> places_; // entries volumes_.size() and on
    std::function<QString(const Place &)> placeText_;
    std::map<std::filesystem::path, std::filesystem::path> folders_;
    int shown_ = -1;
    static constexpr int kIconGap = 4; // between an entry's icon and its text
};

} // namespace orv
