#include "controls/DriveList.h"

#include "modules/QtAdapter.h"
#include "platform/FileFinder.h"

#include <QStorageInfo>

#include <algorithm>
#include <set>

namespace orv {

bool VolumeProvider::isReady(const std::filesystem::path &root) const {
    return FileFinder(root, "*").ok();
}

std::vector<Volume> SystemVolumes::volumes() const {
    // Kernel and memory file systems hold no programs worth searching.
    static const std::set<QByteArray> pseudo = {
        "proc",        "sysfs",      "devpts", "devtmpfs", "cgroup",    "cgroup2",  "securityfs", "debugfs",
        "tracefs",     "pstore",     "bpf",    "mqueue",   "hugetlbfs", "configfs", "fusectl",    "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs",   "efivarfs", "selinuxfs", "ramfs",    "squashfs"};
    std::vector<Volume> out;
    bool hasRoot = false;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (pseudo.count(s.fileSystemType()))
            continue;
        const QString root = s.rootPath();
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")))
            continue;
        const std::filesystem::path p = nativePath(root);
        if (std::any_of(out.begin(), out.end(), [&](const Volume &v) { return v.root == p; }))
            continue;
        hasRoot = hasRoot || root == QLatin1String("/");
        const QString name = s.displayName();
        const QString shown = shownName(p);
        out.push_back({p, name.isEmpty() || name == root ? shown : QStringLiteral("%1 [%2]").arg(shown, name)});
    }
    if (!hasRoot)
        out.insert(out.begin(), Volume{"/", QStringLiteral("/")});
    std::sort(out.begin(), out.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return out;
}

DriveList::DriveList(QWidget *parent, std::shared_ptr<VolumeProvider> provider) : QComboBox(parent) {
    setProvider(provider ? std::move(provider) : std::make_shared<SystemVolumes>());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == shown_)
            return;
        shown_ = index;
        Q_EMIT changed();
    });
}

void DriveList::setProvider(std::shared_ptr<VolumeProvider> provider) {
    provider_ = std::move(provider);
    reload();
}

void DriveList::reload() {
    const QSignalBlocker block(this);
    volumes_ = provider_->volumes();
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const Volume &v : volumes_)
        addItem(icon, v.label);
    shown_ = volumes_.empty() ? -1 : 0;
    setCurrentIndex(shown_);
}

std::filesystem::path DriveList::drive() const {
    if (shown_ < 0 || shown_ >= static_cast<int>(volumes_.size()))
        return {};
    return volumes_[static_cast<std::size_t>(shown_)].root;
}

std::filesystem::path DriveList::volumeOf(const std::filesystem::path &path) const {
    std::filesystem::path best;
    std::size_t bestLength = 0;
    const std::filesystem::path norm = path.lexically_normal();
    for (const Volume &v : volumes_) {
        auto r = v.root.begin();
        auto p = norm.begin();
        std::size_t n = 0;
        for (; r != v.root.end() && p != norm.end() && *r == *p; ++r, ++p)
            ++n;
        const bool prefix = r == v.root.end() || (r->empty() && std::next(r) == v.root.end());
        if (prefix && (best.empty() || n > bestLength)) {
            best = v.root;
            bestLength = n;
        }
    }
    return best;
}

void DriveList::setDrive(const std::filesystem::path &path) {
    const std::filesystem::path root = volumeOf(path);
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i].root != root)
            continue;
        if (static_cast<int>(i) == shown_)
            return;
        shown_ = static_cast<int>(i);
        {
            const QSignalBlocker block(this);
            setCurrentIndex(shown_);
        }
        Q_EMIT changed();
        return;
    }
}

void DriveList::rememberFolder(const std::filesystem::path &folder) {
    const std::filesystem::path root = volumeOf(folder);
    if (!root.empty())
        folders_[root] = folder;
}

std::filesystem::path DriveList::currentFolderOf(const std::filesystem::path &drive) const {
    const auto it = folders_.find(drive);
    return it == folders_.end() ? drive : it->second;
}

} // namespace orv
