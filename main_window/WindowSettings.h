// SPDX-License-Identifier: MIT
#pragma once
// What the window remembers between runs: the folder it showed last and the
// folder the last file or batch was saved into. Nothing else: its options
// start as the classic window starts them.

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QSettings;

namespace orv {

class WindowSettings {
public:
    // The user's settings of this application (QSettings' native place).
    WindowSettings();
    // An INI file of its own (tests).
    explicit WindowSettings(const QString &iniFile);
    ~WindowSettings();
    WindowSettings(const WindowSettings &) = delete;
    WindowSettings &operator=(const WindowSettings &) = delete;

    [[nodiscard]] std::optional<std::filesystem::path> lastFolder() const;
    void setLastFolder(const std::filesystem::path &folder);
    [[nodiscard]] std::optional<std::filesystem::path> lastSaveFolder() const;
    void setLastSaveFolder(const std::filesystem::path &folder);

private:
    [[nodiscard]] std::optional<std::filesystem::path> path(const QString &key) const;
    void setPath(const QString &key, const std::filesystem::path &folder);

    std::unique_ptr<QSettings> settings_;
};

} // namespace orv
