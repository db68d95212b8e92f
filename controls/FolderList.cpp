// SPDX-License-Identifier: MIT
#include "controls/FolderList.h"

#include "controls/ClassicLook.h"
#include "platform/FileFinder.h"
#include "qt_adapter/QtAdapter.h"

#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace orv {

namespace {
// Each level is indented by this many spaces, as the classic list does with its tree.
constexpr int kIndentSpaces = 2;
// More subfolders than anyone scrolls through; a list of more would only stall the window.
constexpr std::size_t kMaxSubfolders = 100000;
constexpr int kPathRole = Qt::UserRole;
} // namespace

FolderList::FolderList(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *) { Q_EMIT folderClicked(); });
}

bool FolderList::setPath(const std::filesystem::path &folder) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec)
        return false;
    // "/a/b/" and "/a/b" are the same folder.
    if (target.has_relative_path() && !target.has_filename())
        target = target.parent_path();
    if (!std::filesystem::is_directory(target, ec) && !FileFinder(target, "*").ok())
        return false;
    if (target == path_) {
        rebuild(); // a refresh: the folder's subfolders may have changed
        return true;
    }
    path_ = target;
    rebuild();
    Q_EMIT changed();
    return true;
}

bool FolderList::setPathOrNearest(const std::filesystem::path &folder) {
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        if (setPath(p))
            return true;
        if (p == p.parent_path())
            break;
    }
    return false;
}

void FolderList::rebuild() {
    clear();
    const QIcon open = folderIcon(true);
    const QIcon closed = folderIcon(false);
    std::vector<std::filesystem::path> chain;
    for (std::filesystem::path p = path_;; p = p.parent_path()) {
        chain.push_back(p);
        if (p == p.parent_path() || p.empty())
            break;
    }
    std::reverse(chain.begin(), chain.end());
    ancestors_ = static_cast<int>(chain.size());
    int depth = 0;
    for (const auto &p : chain) {
        const QString label = p.has_filename() ? shownName(p.filename()) : shownName(p);
        auto *item = new QListWidgetItem(open, QString(depth * kIndentSpaces, QLatin1Char(' ')) + label, this);
        item->setData(kPathRole, QByteArray::fromStdString(p.native()));
        item->setData(Qt::AccessibleTextRole, label); // the indentation is only drawn
        item->setToolTip(shownName(p));               // a deep name is cut at the list's edge
        ++depth;
    }
    // Each name is turned into text once, not at every comparison of the sort.
    std::vector<std::pair<QString, std::filesystem::path>> subfolders;
    // Only folders are kept from the listing: a folder of a thousand files
    // costs no thousand paths.
    const auto listing = listFolder(path_, [](std::string_view) { return false; }, {kMaxSubfolders, {}});
    if (listing)
        for (const ListedEntry &e : listing->entries)
            if (isRealDirectory(path_, e))
                subfolders.emplace_back(shownName(std::filesystem::path(e.name)), path_ / e.name);
    std::sort(subfolders.begin(), subfolders.end(), [](const auto &a, const auto &b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    for (const auto &[label, p] : subfolders) {
        auto *item = new QListWidgetItem(closed, QString(depth * kIndentSpaces, QLatin1Char(' ')) + label, this);
        item->setData(kPathRole, QByteArray::fromStdString(p.native()));
        item->setData(Qt::AccessibleTextRole, label);
        item->setToolTip(shownName(p));
    }
    setCurrentRow(ancestors_ - 1);
}

int FolderList::listIndex() const {
    return currentRow() < 0 ? -1 : currentRow() - ancestors_;
}

std::filesystem::path FolderList::list(int index) const {
    const QListWidgetItem *it = item(index + ancestors_);
    if (!it)
        return {};
    return std::filesystem::path(it->data(kPathRole).toByteArray().toStdString());
}

void FolderList::keyPressEvent(QKeyEvent *event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before)
        Q_EMIT folderClicked();
}

} // namespace orv
