# Packages made by CPack from the install rules; scripts/package.sh builds them.
set(CPACK_PACKAGE_NAME verifax)
set(CPACK_PACKAGE_VENDOR Verifax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VERIFAX_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${VERIFAX_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect and repair Portuguese SAF-T (PT) audit files")
# The extended description: lines of at most 80 columns in the package, as Debian asks.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Verifax inspects the SAF-T (PT) audit file that invoicing programs export\n"
  "for the Portuguese tax authority, finds the defects that make the authority\n"
  "reject it, repairs what it can on its own and asks for the rest. It keeps a\n"
  "time-stamped backup beside the file and writes the corrected file in the\n"
  "encoding it was read with.\n\n"
  "It comes as a desktop program, verifax, and as verifax-cli for the terminal.\n"
  "Both speak Portuguese.")
set(CPACK_STRIP_FILES ON)

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # verifax_<version>_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries that the programs link come from the binaries (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What they load at run time, which no binary names: Qt's platform plugins (without
  # them no window opens; libqt6gui6 only recommends them) and Qt's own translations.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Purging removes what earlier builds left beside the programs (see the script).
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/share/linux/postrm")
endif()

include(CPack)
