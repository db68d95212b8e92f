#pragma once
// The drive list over the mounted volumes. A "drive" is a volume's root; setting
// the list to a path selects the volume that holds it. Each volume remembers
// the folder last shown on it in this run, at first its root.

#include <QComboBox>

#include <filesystem>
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
};

// The mounted volumes of this machine, pseudo file systems left out.
class SystemVolumes : public VolumeProvider {
public:
    [[nodiscard]] std::vector<Volume> volumes() const override;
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

Q_SIGNALS:
    void changed();

private:
    void reload();
    std::shared_ptr<VolumeProvider> provider_;
    std::vector<Volume> volumes_;
    std::map<std::filesystem::path, std::filesystem::path> folders_;
    int shown_ = -1;
};

} // namespace orv
