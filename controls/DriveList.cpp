// SPDX-License-Identifier: MIT
#include "controls/DriveList.h"

#include "controls/ClassicLook.h"
#include "platform/FileFinder.h"
#include "qt_adapter/QtAdapter.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStorageInfo>
#include <QStyleOptionComboBox>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <set>

namespace orv {

// A root counts as ready when a finder listing every entry ("*") under it can be opened.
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
    // Each mount is kept only if its file-system type is not a pseudo one and its root is not
    // under /proc, /sys, /dev or /run.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (pseudo.count(s.fileSystemType()))
            continue;
        const QString root = s.rootPath();
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run")))
            continue;
        const std::filesystem::path p = nativePath(root);
        // A root that is already listed is skipped, so when two mounts share a root, the first one
        // seen keeps its label.
        if (std::any_of(out.begin(), out.end(), [&](const Volume &v) { return v.root == p; }))
            continue;
        hasRoot = hasRoot || root == QLatin1String("/");
        const QString name = s.displayName();
        const QString shown = shownName(p);
        // The label is the shown path alone when the display name is empty or just repeats the
        // root. Otherwise it reads "shown [name]", so a root "/mnt/usb" with the name "USB"
        // becomes "/mnt/usb [USB]".
        out.push_back({p, name.isEmpty() || name == root ? shown : QStringLiteral("%1 [%2]").arg(shown, name)});
    }
    // "/" is added when no mount provides it. Because "/" is a prefix of every absolute path,
    // volumeOf then finds a volume for any absolute path.
    if (!hasRoot)
        out.insert(out.begin(), Volume{"/", QStringLiteral("/")});
    // Paths compare element by element, and "/" has no further elements, so it sorts first and the
    // list starts with it.
    std::sort(out.begin(), out.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return out;
}

std::vector<Place> SystemVolumes::places() const {
    return findPlaces(PlaceEnvironment::fromProcess());
}

namespace {

// The whole entry and the folder it leads to: the list is as narrow as the
// classic one, and cuts long labels.
QString entryTip(const QString &entry, const std::filesystem::path &path) {
    const QString where = shownName(path);
    // The tip has one line when the entry already reads as the folder, and two lines otherwise:
    // the entry and then the folder.
    return entry == where ? entry : entry + QLatin1Char('\n') + where;
}

QString defaultPlaceText(const Place &place) {
    return QStringLiteral("%1 [%2]").arg(QString::fromUtf8(place.label), QString::fromUtf8(placeKindName(place.kind)));
}

} // namespace

DriveList::DriveList(QWidget *parent, std::shared_ptr<VolumeProvider> provider)
    : QComboBox(parent), placeText_(defaultPlaceText) {
    // A null provider means this machine's own volumes and places.
    setProvider(provider ? std::move(provider) : std::make_shared<SystemVolumes>());
    connect(this, &QComboBox::activated, this, [this](int index) {
        // shown_ is the entry the rest of the class treats as current. Choosing it again raises
        // nothing, and changed() fires only when the user picks a different entry.
        if (index == shown_)
            return;
        shown_ = index;
        Q_EMIT changed();
    });
}

bool DriveList::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && currentIndex() >= 0) {
        // A cut entry is told whole under the list's own tip.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The width the current entry needs is its text plus the icon plus the gap between them.
        // The tip is extended only when that is wider than the edit field, that is, when the text
        // is cut off.
        const int needed = fontMetrics().horizontalAdvance(currentText()) + iconSize().width() + kIconGap;
        if (needed > field.width()) {
            const QString whole = itemData(currentIndex(), Qt::ToolTipRole).toString();
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               toolTip().isEmpty() ? whole : toolTip() + QLatin1Char('\n') + whole, this);
            return true;
        }
    }
    return QComboBox::event(event);
}

void DriveList::setProvider(std::shared_ptr<VolumeProvider> provider) {
    provider_ = std::move(provider);
    // Reloading drops the place entries, so places must be read again after a provider changes.
    reload();
}

void DriveList::reload() {
    // Blocking signals keeps clear, addItem and setCurrentIndex from reporting selection changes
    // while the list is rebuilt.
    const QSignalBlocker block(this);
    volumes_ = provider_->volumes();
    clear();
    const QIcon icon = driveIcon();
    for (const Volume &v : volumes_) {
        addItem(icon, v.label);
        // Entry i matches volumes_[i]; the tip role holds the full text that event shows for a
        // cut-off entry.
        setItemData(count() - 1, entryTip(v.label, v.root), Qt::ToolTipRole);
    }
    // The first volume becomes current, or none (-1) when the provider gives no volumes.
    shown_ = volumes_.empty() ? -1 : 0;
    setCurrentIndex(shown_);
    // clear() has already removed the place entries, so places_ is emptied to match; currentPlace
    // then returns null until readPlaces runs.
    places_.clear();
}

void DriveList::readPlaces() {
    const QSignalBlocker block(this);
    const std::optional<std::filesystem::path> shownPlace =
        currentPlace() ? std::optional(currentPlace()->path) : std::nullopt;
    places_ = provider_->places();
    const int first = static_cast<int>(volumes_.size());
    // Only the entries after the volumes are removed, so a volume that is current keeps its index.
    while (count() > first)
        removeItem(count() - 1);
    for (const Place &p : places_) {
        const QIcon icon = p.kind == PlaceKind::Home    ? style()->standardIcon(QStyle::SP_DirHomeIcon)
                           : p.kind == PlaceKind::Media ? style()->standardIcon(QStyle::SP_DriveCDIcon)
                                                        : folderIcon(false);
        addItem(icon, placeText_(p));
        setItemData(count() - 1, entryTip(placeText_(p), p.path), Qt::ToolTipRole);
    }
    if (!shownPlace)
        return;
    // The place shown stays chosen; gone (a medium taken out), its volume is shown.
    const auto still =
        std::find_if(places_.begin(), places_.end(), [&](const Place &p) { return p.path == *shownPlace; });
    if (still != places_.end()) {
        // A place still present is shown again at its new position: first plus its position in
        // places_.
        shown_ = first + static_cast<int>(still - places_.begin());
    } else {
        // If the place has gone, its volume is shown, or no entry (-1) when no volume holds it.
        // changed() is not raised in either case.
        const std::filesystem::path root = volumeOf(*shownPlace);
        const auto v = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume &x) { return x.root == root; });
        shown_ = v == volumes_.end() ? -1 : static_cast<int>(v - volumes_.begin());
    }
    setCurrentIndex(shown_);
}

void DriveList::setPlaceText(std::function<QString(const Place &)> text) {
    placeText_ = std::move(text);
    const QSignalBlocker block(this);
    for (std::size_t i = 0; i < places_.size(); ++i)
        setItemText(static_cast<int>(volumes_.size() + i), placeText_(places_[i]));
}

const Place *DriveList::currentPlace() const {
    const auto index = static_cast<std::size_t>(shown_);
    // The entry is a place only when shown_ falls past the volumes and within the places. For
    // example, with 3 volumes and 2 places, shown_ 4 gives places_[1], while 2 or -1 gives null.
    if (shown_ < 0 || index < volumes_.size() || index - volumes_.size() >= places_.size())
        return nullptr;
    // The pointer is valid until readPlaces or reload replaces places_.
    return &places_[index - volumes_.size()];
}

namespace {

// The number of names of place when it holds path (itself or a folder below it), else nullopt.
std::optional<std::size_t> depthIfHolds(const std::filesystem::path &place, const std::filesystem::path &path) {
    // lexically_relative gives "." for the place itself, which counts as holding. It gives an
    // empty path, or one starting with "..", for a path outside the place.
    const std::filesystem::path inside = path.lexically_normal().lexically_relative(place.lexically_normal());
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    // The depth is the count of the place's own elements. For example, "/home/u/Games" has "/",
    // "home", "u" and "Games", so its depth is 4.
    return static_cast<std::size_t>(std::distance(place.begin(), place.end()));
}

} // namespace

bool DriveList::showPlaceOf(const std::filesystem::path &path) {
    std::optional<std::size_t> best;
    std::size_t bestDepth = 0;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const auto depth = depthIfHolds(places_[i].path, path);
        // A strictly greater depth is needed to replace the current best, so among places of equal
        // depth the first one listed wins.
        if (depth && (!best || *depth > bestDepth)) {
            best = i;
            bestDepth = *depth;
        }
    }
    if (!best)
        return false;
    // The entry is selected with signals blocked, and changed() is not emitted, as the header
    // promises.
    shown_ = static_cast<int>(volumes_.size() + *best);
    const QSignalBlocker block(this);
    setCurrentIndex(shown_);
    return true;
}

void DriveList::showPopup() {
    // Places are read first, so media mounted since the last opening appear in the list.
    readPlaces();
    // Games' and bottles' names are longer than a volume's: the list drops
    // down as wide as its longest entry, the control keeps its classic width.
    int widest = 0;
    const QFontMetrics metrics(view()->font());
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    constexpr int kIconAndMargins = 48;
    // For example, a widest text of 300 with a 16-pixel icon asks for 364 pixels; nothing wider
    // than kMaxPopupWidth is asked for.
    view()->setMinimumWidth(std::min(widest + iconSize().width() + kIconAndMargins, kMaxPopupWidth));
    QComboBox::showPopup();
}

std::filesystem::path DriveList::drive() const {
    if (const Place *place = currentPlace())
        return place->path;
    // When nothing is selected, the drive is an empty path.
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
        // The loop counts how many leading elements the root and the normalized path share.
        for (; r != v.root.end() && p != norm.end() && *r == *p; ++r, ++p)
            ++n;
        // The root holds the path when all its elements matched, or when only a trailing empty
        // element is left, as in a root written "/mnt/usb/". For example, "/mnt/usbx" matches "/"
        // but not "/mnt/usb".
        const bool prefix = r == v.root.end() || (r->empty() && std::next(r) == v.root.end());
        // The longest matching root wins: for "/mnt/usb/a", "/" matches 1 element and "/mnt/usb"
        // matches 3. The result is empty when no root is a prefix, for example for a relative
        // path.
        if (prefix && (best.empty() || n > bestLength)) {
            best = v.root;
            bestLength = n;
        }
    }
    return best;
}

void DriveList::setDrive(const std::filesystem::path &path) {
    // A folder inside the place shown keeps it shown.
    if (const Place *place = currentPlace()) {
        const std::filesystem::path inside = path.lexically_normal().lexically_relative(place->path);
        // While a place is shown, any path inside it, including the place itself, leaves the
        // selection alone.
        if (!inside.empty() && *inside.begin() != "..")
            return;
    }
    const std::filesystem::path root = volumeOf(path);
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i].root != root)
            continue;
        // The same volume again raises nothing. A path that no volume holds changes nothing at
        // all.
        if (static_cast<int>(i) == shown_)
            return;
        shown_ = static_cast<int>(i);
        {
            const QSignalBlocker block(this);
            setCurrentIndex(shown_);
        }
        // The selection changes with signals blocked, and then changed() is emitted exactly once.
        Q_EMIT changed();
        return;
    }
}

void DriveList::rememberFolder(const std::filesystem::path &folder) {
    const std::filesystem::path root = volumeOf(folder);
    // Folders are remembered per volume root; a folder that no volume holds is not remembered.
    if (!root.empty())
        folders_[root] = folder;
}

std::filesystem::path DriveList::currentFolderOf(const std::filesystem::path &drive) const {
    const auto it = folders_.find(drive);
    // A drive with nothing remembered opens at its own root.
    return it == folders_.end() ? drive : it->second;
}

} // namespace orv
