#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libwxgtk3.2-dev libtiff-dev libjpeg-dev zlib1g-dev libdeflate-dev libxxhash-dev clang-tidy cppcheck
          xvfb xauth qpdf poppler-utils mupdf-tools imagemagick ghostscript locales fonts-dejavu-core
          openbox xdotool x11-utils)
# Text recognition: Tesseract with Leptonica, and the language data the
# tests read (English and German) with the orientation detector's.
packages+=(libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-osd)
# The colour profiles of archival PDFs, and pikepdf for the tests that check
# the archival rules.
packages+=(icc-profiles-free libgs-common python3-pikepdf)
# Packaging, the checks of the package, the installed desktop files and man
# pages, and the peak memory of the benchmark smoke run.
packages+=(dpkg-dev lintian appstream desktop-file-utils libxml2-utils groff-base man-db time)
# The README's recipe for GNU parallel, run by the tests.
packages+=(parallel)
# The catalogs of translations (xgettext, msgfmt, msgmerge) and the
# toolkit's own German texts.
packages+=(gettext wx3.2-i18n)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another apt process may briefly hold the lock on a fresh machine.
  for attempt in 1 2 3 4 5; do
    if $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; then
      break
    fi
    [ "$attempt" -eq 5 ] && { echo "package installation failed" >&2; exit 1; }
    sleep 10
  done
fi
# A comma-decimal locale for the engine's locale-independence run.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
