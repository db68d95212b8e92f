# SPDX-License-Identifier: MIT
# The project's identity as a packager sets it: the application id that names
# the desktop entry, the metainfo, the icon, the MIME package and the
# thumbnailer entry, and the addresses the metainfo and the about window give.
# Included by the top-level CMakeLists.txt; also run alone (cmake -P, with the settings
# as -D and ORVANTA_IDENTITY_OUT naming a folder) by a test, which checks the
# settings and writes the files there.

# The types the menu entry opens and the thumbnailer draws: the names desktops
# give Windows executables and libraries.
set(ORVANTA_EXECUTABLE_MIME_TYPES
    "application/x-ms-dos-executable;application/x-msdownload;application/vnd.microsoft.portable-executable;application/x-ms-ne-executable;application/x-dosexec;")

# Reserved for examples and tests (RFC 2606, RFC 6761): never the project's own.
set(ORVANTA_RESERVED_DOMAIN "(^|[.@/])(example\\.(org|com|net)|[a-z0-9-]+\\.(example|invalid|test|localhost))([:/?#]|$)")

# Stops with FATAL_ERROR unless ORVANTA_APP_ID is a reverse-DNS id of three
# elements or more that desktop-file-validate, appstreamcli and D-Bus all
# take, under no reserved domain, and unless each address set is one.
function(orvanta_check_identity)
  set(element "[A-Za-z_][A-Za-z0-9_]*")
  if(NOT ORVANTA_APP_ID MATCHES "^${element}\\.${element}(\\.${element})+$")
    message(FATAL_ERROR "ORVANTA_APP_ID '${ORVANTA_APP_ID}' is not a reverse-DNS id such as "
                        "io.github.orvanta.orvanta: three elements or more, separated by dots, each of "
                        "letters, digits and '_', not starting with a digit")
  endif()
  string(TOLOWER "${ORVANTA_APP_ID}" id)
  # The id read back as a domain: io.github.orvanta -> orvanta.github.io.
  string(REPLACE "." ";" elements "${id}")
  list(REVERSE elements)
  list(JOIN elements "." domain)
  if(domain MATCHES "${ORVANTA_RESERVED_DOMAIN}" OR id MATCHES "^(example|invalid|test|localhost)\\.")
    message(FATAL_ERROR "ORVANTA_APP_ID '${ORVANTA_APP_ID}' lies under a domain reserved for examples: "
                        "set the project's own id")
  endif()
  # No quote, backslash, angle bracket or space: the addresses go into XML
  # and into the program as they are.
  set(plain "[^\"\\\\<> \t]")
  foreach(setting ORVANTA_HOMEPAGE_URL ORVANTA_BUGTRACKER_URL)
    if(NOT "${${setting}}" STREQUAL "" AND NOT "${${setting}}" MATCHES "^https?://${plain}+$")
      message(FATAL_ERROR "${setting} '${${setting}}' is not an http:// or https:// address")
    endif()
  endforeach()
  if(NOT "${ORVANTA_CONTACT_EMAIL}" STREQUAL "" AND NOT ORVANTA_CONTACT_EMAIL MATCHES "^${plain}+@${plain}+\\.${plain}+$")
    message(FATAL_ERROR "ORVANTA_CONTACT_EMAIL '${ORVANTA_CONTACT_EMAIL}' is not an e-mail address")
  endif()
  foreach(setting ORVANTA_HOMEPAGE_URL ORVANTA_BUGTRACKER_URL ORVANTA_CONTACT_EMAIL)
    string(TOLOWER "${${setting}}" address)
    if(address MATCHES "${ORVANTA_RESERVED_DOMAIN}")
      message(FATAL_ERROR "${setting} '${${setting}}' lies under a domain reserved for examples: "
                          "set the project's own address, or leave it empty")
    endif()
  endforeach()
endfunction()

# Writes the desktop entry, the MIME package, the metainfo and the thumbnailer
# entry into folder out, each named after the id; sets
# ORVANTA_ICON_FILE_MIME_TYPE in the caller's scope.
function(orvanta_configure_desktop_files out)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  # MIME types are compared without case and written in lower case.
  string(TOLOWER "application/x-${ORVANTA_APP_ID}.icon-file" ORVANTA_ICON_FILE_MIME_TYPE)
  set(ORVANTA_ICON_FILE_MIME_TYPE ${ORVANTA_ICON_FILE_MIME_TYPE} PARENT_SCOPE)
  # Only the addresses that are set: an unset one has no element at all. The
  # e-mail address is the about window's alone: AppStream's links are web pages.
  set(ORVANTA_METAINFO_URLS "")
  foreach(pair "homepage:ORVANTA_HOMEPAGE_URL" "bugtracker:ORVANTA_BUGTRACKER_URL")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 type)
    list(GET pair 1 setting)
    if(NOT "${${setting}}" STREQUAL "")
      string(REPLACE "&" "&amp;" url "${${setting}}")
      string(APPEND ORVANTA_METAINFO_URLS "\n  <url type=\"${type}\">${url}</url>")
    endif()
  endforeach()
  configure_file(${here}/orvanta.desktop.in ${out}/${ORVANTA_APP_ID}.desktop @ONLY)
  configure_file(${here}/orvanta.mime.xml.in ${out}/${ORVANTA_APP_ID}.xml @ONLY)
  configure_file(${here}/orvanta.metainfo.xml.in ${out}/${ORVANTA_APP_ID}.metainfo.xml @ONLY)
  configure_file(${here}/orvanta.thumbnailer.in ${out}/${ORVANTA_APP_ID}.thumbnailer @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvanta_check_identity()
  orvanta_configure_desktop_files(${ORVANTA_IDENTITY_OUT})
endif()
