// SPDX-License-Identifier: MIT
#include "main_window/WindowSettings.h"

#include <QSettings>

namespace orv {

namespace {

// Both keys sit in the "window" group of the settings.
const QString kLastFolder = QStringLiteral("window/lastFolder");
const QString kLastSaveFolder = QStringLiteral("window/lastSaveFolder");

} // namespace

// QSettings' default place is chosen by the application's organisation and application names.
WindowSettings::WindowSettings() : settings_(std::make_unique<QSettings>()) {}

WindowSettings::WindowSettings(const QString &iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

WindowSettings::~WindowSettings() = default;

std::optional<std::filesystem::path> WindowSettings::path(const QString &key) const {
    // Kept as the bytes of the native path, so a folder whose name is not
    // UTF-8 comes back as it was.
    const QByteArray bytes = settings_->value(key).toByteArray();
    // Nothing stored reads back as an empty array, so "never set" and an empty path both give
    // nullopt.
    if (bytes.isEmpty())
        return std::nullopt;
    return std::filesystem::path(bytes.toStdString());
}

void WindowSettings::setPath(const QString &key, const std::filesystem::path &folder) {
    const QByteArray bytes = QByteArray::fromStdString(folder.native());
    // Written only when the bytes differ, so storing the same folder again changes nothing in the
    // store.
    if (settings_->value(key).toByteArray() != bytes)
        settings_->setValue(key, bytes);
}

// The folder the window showed last, as setLastFolder stored it.
std::optional<std::filesystem::path> WindowSettings::lastFolder() const {
    return path(kLastFolder);
}
void WindowSettings::setLastFolder(const std::filesystem::path &folder) {
    setPath(kLastFolder, folder);
}
std::optional<std::filesystem::path> WindowSettings::lastSaveFolder() const {
    return path(kLastSaveFolder);
}
void WindowSettings::setLastSaveFolder(const std::filesystem::path &folder) {
    setPath(kLastSaveFolder, folder);
}

} // namespace orv
