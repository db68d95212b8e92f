// SPDX-License-Identifier: MIT
#pragma once
// The classic folder list: the ancestors of the current folder from the root
// down and the current folder itself (open folders, indices -n..-1), then its
// subfolders in name order (closed folders, indices 0..).

#include <QListWidget>

#include <filesystem>

namespace orv {

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    // Shows folder; false (and nothing changes) when it is not a folder or
    // is gone. A folder that cannot be listed (not readable) is shown with
    // its ancestors and no subfolders, so the way up stays open. Raises
    // changed() when the path is different from the current one.
    bool setPath(const std::filesystem::path &folder);
    // Shows folder or, when it is gone (it vanished after the list was
    // read), the nearest of its ancestors that is there; false when none is.
    bool setPathOrNearest(const std::filesystem::path &folder);

    // Classic indices: -n..-1 for the ancestors and the current folder, 0.. for subfolders.
    [[nodiscard]] int listIndex() const;
    [[nodiscard]] int listCount() const { return count() - ancestors_; } // subfolders only
    [[nodiscard]] std::filesystem::path list(int index) const;

Q_SIGNALS:
    void folderClicked(); // an entry clicked, or the selection moved with the keyboard
    void changed();       // the path changed

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    std::filesystem::path path_;
    int ancestors_ = 0; // rows holding the ancestors and the current folder
};

} // namespace orv
