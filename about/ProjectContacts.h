// SPDX-License-Identifier: MIT
#pragma once
// Where users reach the project, as the package was configured
// (ORVANTA_CONTACT_EMAIL, ORVANTA_BUGTRACKER_URL, ORVANTA_HOMEPAGE_URL): the
// about window shows each one given and hides the control of one that is not.

#include <QString>

namespace orv {

struct ProjectContacts {
    QString email;      // the project's e-mail address
    QString bugTracker; // the web page where problems are reported
    QString homepage;   // the project's home page

    // The contacts the build was configured with; empty ones where none was given.
    [[nodiscard]] static ProjectContacts configured();
};

} // namespace orv
