// SPDX-License-Identifier: MIT
#pragma once
// The about window: the program's name and version, a note on what it does,
// credits, the project's e-mail, bug tracker and home page links (those the
// package gives) and a small looping animation.

#include "about/ProjectContacts.h"
#include "controls/TwipsLayout.h"

#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QUrl>

#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace orv {

// Opens a link with the desktop's handler; false when nothing opened it.
using LinkOpener = std::function<bool(const QUrl &)>;

class frmAbout : public QDialog, private TwipsLayout {
    Q_OBJECT
public:
    // A null opener means QDesktopServices::openUrl.
    explicit frmAbout(QWidget *parent = nullptr, LinkOpener openLink = {},
                      ProjectContacts contacts = ProjectContacts::configured());
    ~frmAbout() override;

    // The x offset in the animation strip of the next frame to copy.
    std::int16_t PosFotogramma = 0;

    // Controls, named as the window's code knows them.
    QLabel *Label1 = nullptr;
    QLabel *lblVersione = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *imgMail2 = nullptr;
    QLabel *lblEmail = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QPlainTextEdit *txtNote = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *imgSito = nullptr;
    QLabel *lbleMail1 = nullptr;
    QLabel *imgMail = nullptr;
    QPushButton *Command1 = nullptr;
    QImage picAnimazione; // hidden holder of the animation strip
    QCursor imgDito;      // hidden holder of the hand cursor
    QTimer *Timer1 = nullptr;

    // The block that the last tick copied onto the window (null before the first).
    [[nodiscard]] const QImage &shownFrame() const { return shownFrame_; }
    // Where the animation frames are drawn, in pixels of the client area.
    [[nodiscard]] static QRect frameRect();

    // Handlers.
    void Form_Load();
    void Timer1_Timer();
    void Command1_Click();
    void imgSito_Click();
    void lblEmail_Click();
    void lbleMail1_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void followLink(const QUrl &url) const; // follows a link, ignoring whatever goes wrong

    LinkOpener openLink_;
    ProjectContacts contacts_;
    QImage shownFrame_;
};

} // namespace orv
