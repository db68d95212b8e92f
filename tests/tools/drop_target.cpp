// SPDX-License-Identifier: MIT
// Another program to drop on, for the real drag test: a plain Qt window at a
// given place that takes any drop, asks the source for every format it offers
// and writes what arrived into a folder, then quits.
//
//   orvanta_drop_target OUTDIR X Y WIDTH HEIGHT
//
// It prints "ready" on standard output once its window is on the screen. In
// OUTDIR: "formats.txt" (one line per format: its name, then its size in
// bytes), each format's bytes in "format-N.bin" (N its line, from 0),
// "image.txt" (the size of the image Qt made of the data, "WxH"), and for each
// local file a URL names, its bytes as read at the drop in "url-N.bin".
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class DropTarget : public QWidget {
public:
    explicit DropTarget(QString out) : out_(std::move(out)) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override {
        const QMimeData *mime = event->mimeData();
        const QDir out(out_);
        QByteArray list;
        int n = 0;
        for (const QString &format : mime->formats()) {
            const QByteArray bytes = mime->data(format);
            writeFile(out.filePath(QStringLiteral("format-%1.bin").arg(n++)), bytes);
            list += format.toUtf8() + ' ' + QByteArray::number(bytes.size()) + '\n';
        }
        const QImage image = mime->imageData().value<QImage>();
        writeFile(out.filePath(QStringLiteral("image.txt")),
                  QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
        n = 0;
        for (const QUrl &url : mime->urls()) {
            QFile f(url.toLocalFile());
            writeFile(out.filePath(QStringLiteral("url-%1.bin").arg(n++)),
                      f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        // Written last: the test reads the folder once this file is there.
        writeFile(out.filePath(QStringLiteral("formats.txt")), list);
        event->acceptProposedAction();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QString out_;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fputs("usage: orvanta_drop_target OUTDIR X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    DropTarget target(args[1]);
    target.setWindowTitle(QStringLiteral("drop target"));
    target.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    target.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &target, [&] {
        if (!target.windowHandle() || !target.windowHandle()->isExposed())
            return;
        poll.stop();
        std::puts("ready");
        std::fflush(stdout);
    });
    poll.start(20);
    return QApplication::exec();
}
