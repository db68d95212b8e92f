// SPDX-License-Identifier: MIT
#pragma once
// Stand-ins for the machine: a fixed list of volumes; and what the window
// tests share to set a window up over them (the scripted dialogs and the
// sandbox helpers are in TestSupport.h).

#include "TestSupport.h"
#include "controls/DriveList.h"
#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "main_window/frmMiniature.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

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
    mutable int placesRead = 0; // how many times the places were asked for
    [[nodiscard]] std::vector<Place> places() const override {
        ++placesRead;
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

// A main window's controls, found by their classic names as a person's
// tools find them: the tests press, type and look through these.
struct WindowControls {
    QListWidget *List1;
    DriveList *Drive1;
    FolderList *Dir1;
    WrappingCheckBox *Check1;
    WrappingCheckBox *chkRicAutom;
    WrappingCheckBox *chkVisMessaggi;
    std::array<QRadioButton *, 3> optTipoFile;
    QPushButton *cmdSearch;
    QPushButton *cmdStop;
    QPushButton *cmdInfo;
    QPushButton *cmdChiudi;
    QFrame *picContainer;
    PictureBox *picMin;
    QScrollBar *VScroll;
    MaskShape *Shape1;
    QLabel *lblDescrFile;
    QLabel *lblNumIcone;
    QTimer *tmrSearch;
    QMenu *pop_menu;
    QList<QAction *> menu; // in kMenuLayout's order
};

// The control of w named name, of type T; a test that finds none fails at once.
template <class T>
T *controlOf(const frmMiniature &w, const char *name) {
    T *found = w.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

inline WindowControls controlsOf(const frmMiniature &w) {
    auto *popMenu = controlOf<QMenu>(w, "pop_menu");
    return {controlOf<QListWidget>(w, "List1"),
            controlOf<DriveList>(w, "Drive1"),
            controlOf<FolderList>(w, "Dir1"),
            controlOf<WrappingCheckBox>(w, "Check1"),
            controlOf<WrappingCheckBox>(w, "chkRicAutom"),
            controlOf<WrappingCheckBox>(w, "chkVisMessaggi"),
            {controlOf<QRadioButton>(w, "optTipoFile0"), controlOf<QRadioButton>(w, "optTipoFile1"),
             controlOf<QRadioButton>(w, "optTipoFile2")},
            controlOf<QPushButton>(w, "cmdSearch"),
            controlOf<QPushButton>(w, "cmdStop"),
            controlOf<QPushButton>(w, "cmdInfo"),
            controlOf<QPushButton>(w, "cmdChiudi"),
            controlOf<QFrame>(w, "picContainer"),
            controlOf<PictureBox>(w, "picMin"),
            controlOf<QScrollBar>(w, "VScroll"),
            controlOf<MaskShape>(w, "Shape1"),
            controlOf<QLabel>(w, "lblDescrFile"),
            controlOf<QLabel>(w, "lblNumIcone"),
            controlOf<QTimer>(w, "tmrSearch"),
            popMenu,
            popMenu->actions()};
}

// Presses cmdSearch to search the folder list's folder; true when its
// results are shown within 10 s.
[[nodiscard]] inline bool searchAndWait(frmMiniature &w) {
    QSignalSpy done(&w, &frmMiniature::searchFinished);
    controlsOf(w).cmdSearch->click();
    return done.wait(10000);
}

} // namespace orv::test
