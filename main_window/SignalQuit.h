// SPDX-License-Identifier: MIT
#pragma once
// The window program ended by a signal (a kill, the end of the session,
// Ctrl+C in its terminal) ends as if "Esci" were pressed: its event loops are
// left and main returns, so what it keeps for the run (the folder of the
// icons dragged out) is removed; then it ends by the same signal.

#include <QObject>

class QSocketNotifier;

namespace orv {

class SignalQuit : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM, SIGINT and SIGHUP from now on; one object at a time.
    explicit SignalQuit(QObject *parent = nullptr);
    ~SignalQuit() override;
    SignalQuit(const SignalQuit &) = delete;
    SignalQuit &operator=(const SignalQuit &) = delete;

    // The signal that ended the event loops; 0 when none came.
    [[nodiscard]] int caught() const { return caught_; }
    // Ends the process by the signal caught, as it would have ended without
    // this object; returns when none was caught.
    void endByCaughtSignal() const;

private:
    QSocketNotifier *notifier_ = nullptr;
    int caught_ = 0;
};

} // namespace orv
