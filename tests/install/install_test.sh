#!/usr/bin/env bash
# Checks the installed tree and the Debian package from outside.
#   install_test.sh prefix  BUILD WITH_GUI METAINFO  install into a temporary prefix and check every file
#   install_test.sh package BUILD WITH_GUI ROOT      make the .deb, check its fields, unpack it into ROOT
#   install_test.sh convert ROOT SAMPLE_WRITER       convert a sample TIFF with the unpacked command
#   install_test.sh version ROOT FIRST_LINE TIFFVER  the unpacked command's --version
#   install_test.sh lintian ROOT                     the .deb by Debian's own rules
set -uo pipefail

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  [ "$failures" -eq 0 ] && exit 0
  echo "$failures check(s) failed" >&2
  exit 1
}

# Runs a validator and fails when it exits non-zero or is not installed
# (scripts/install-deps.sh installs every one); its output is shown.
validate() {
  local what=$1; shift
  command -v "$1" >/dev/null || { fail "$what: $1 is not installed"; return; }
  local out
  if ! out=$("$@" 2>&1); then
    fail "$what: $*"
    echo "$out" >&2
  fi
}

# A program in an installed tree must find every library it needs, and none
# of them in the build folder.
check_links() {
  local program=$1 build=$2
  local libs
  libs=$(ldd "$program" 2>&1) || { fail "ldd $program: $libs"; return; }
  grep -q "not found" <<<"$libs" && fail "$program lacks libraries: $(grep 'not found' <<<"$libs")"
  [ -n "$build" ] && grep -qF "$build" <<<"$libs" && fail "$program loads libraries from the build folder"
  local runpath
  runpath=$(readelf -d "$program" | grep -E 'R(UN)?PATH' || true)
  [ -n "$build" ] && grep -qF "$build" <<<"$runpath" && fail "$program keeps the build folder in its run path"
}

check_prefix() {
  local build=$1 gui=$2 metainfo=$3
  local tmp
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp"' EXIT
  local p=$tmp/prefix
  cmake --install "$build" --prefix "$p" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "cmake --install"; finish; }

  [ -x "$p/bin/voralix-convert" ] || fail "bin/voralix-convert missing or not executable"
  check_links "$p/bin/voralix-convert" "$build"
  local man1=$p/share/man/man1
  local pages=(voralix-convert.1)
  if [ "$gui" = yes ]; then
    pages+=(voralix.1)
    [ -x "$p/bin/voralix" ] || fail "bin/voralix missing or not executable"
    check_links "$p/bin/voralix" "$build"

    local desktop=$p/share/applications/voralix.desktop
    if [ -f "$desktop" ]; then
      # The keys the desktop relies on to list and start the program for TIFF files.
      local key
      for key in 'Type=Application' 'Exec=voralix %F' 'Icon=voralix' 'MimeType=image/tiff;' \
                 'Categories=Graphics;Office;'; do
        grep -qxF "$key" "$desktop" || fail "voralix.desktop lacks the line '$key'"
      done
      validate "desktop entry" desktop-file-validate "$desktop"
    else
      fail "share/applications/voralix.desktop missing"
    fi

    local icon=$p/share/icons/hicolor/scalable/apps/voralix.svg
    if [ -f "$icon" ]; then
      grep -q '<svg' "$icon" || fail "voralix.svg is not an SVG image"
      validate "icon" xmllint --noout "$icon"
    else
      fail "the scalable icon voralix.svg missing"
    fi

    local info=$p/share/metainfo/$metainfo
    if [ -f "$info" ]; then
      grep -qF '<launchable type="desktop-id">voralix.desktop</launchable>' "$info" ||
        fail "the metainfo does not launch voralix.desktop"
      grep -qF '<project_license>MIT</project_license>' "$info" || fail "the metainfo names no project licence MIT"
      # The component id is the file's name, and the metainfo is clean even
      # by the validator's pedantic rules.
      [ "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$info")" = "${metainfo%.metainfo.xml}" ] ||
        fail "the metainfo's id is not its file name"
      validate "metainfo" appstreamcli validate --no-net --pedantic "$info"
      local findings
      findings=$(appstreamcli validate --no-net --pedantic "$info" 2>&1 | grep -E '^[EWIP]: ' || true)
      [ -z "$findings" ] || fail "the metainfo validator reports: $findings"
    else
      fail "share/metainfo/$metainfo missing"
    fi
  else
    [ -e "$p/bin/voralix" ] && fail "bin/voralix installed in a build without the program"
  fi

  # Man pages are compressed and must format without a single warning.
  local page
  for page in "${pages[@]}"; do
    if [ -f "$man1/$page.gz" ]; then
      local warnings
      warnings=$(zcat "$man1/$page.gz" | groff -man -ww -z 2>&1)
      [ -z "$warnings" ] || fail "$page: $warnings"
      zcat "$man1/$page.gz" | grep -q '^\.TH ' || fail "$page has no title line"
    else
      fail "man page $page.gz missing"
    fi
  done

  # The German catalog, where the installed programs look for it.
  local catalog
  catalog=$(msgunfmt "$p/share/locale/de/LC_MESSAGES/voralix.mo" 2>/dev/null)
  grep -q '^"Language: de' <<<"$catalog" ||
    fail "share/locale/de/LC_MESSAGES/voralix.mo missing or not the German catalog"

  local doc=$p/share/doc/voralix
  grep -q '^License: Expat' "$doc/copyright" 2>/dev/null || fail "share/doc/voralix/copyright missing or without the licence"
  zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^voralix (' ||
    fail "share/doc/voralix/changelog.gz missing or not a Debian changelog"
  finish
}

check_package() {
  local build=$1 gui=$2 root=$3
  rm -rf "$root"
  mkdir -p "$root" || exit 1
  (cd "$build" && cpack -G DEB -B "$root/work") >"$root/cpack.log" 2>&1 ||
    { cat "$root/cpack.log" >&2; fail "cpack -G DEB"; finish; }
  local debs=("$root"/work/*.deb)
  [ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || { fail "cpack made no single .deb: ${debs[*]}"; finish; }
  local deb=${debs[0]}

  [ "$(dpkg-deb -f "$deb" Package)" = voralix ] || fail "package name is not voralix"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libtiff' <<<"$depends" || fail "Depends lacks libtiff: $depends"
  if [ "$gui" = yes ]; then
    grep -q 'libwx' <<<"$depends" || fail "Depends lacks wxWidgets: $depends"
  fi

  local content
  content=$(dpkg-deb -c "$deb")
  local path
  local recommends
  recommends=$(dpkg-deb -f "$deb" Recommends)
  grep -q 'xdg-utils' <<<"$recommends" || fail "Recommends lacks xdg-utils: $recommends"

  for path in ./usr/bin/voralix-convert ./usr/share/man/man1/voralix-convert.1.gz \
              ./usr/share/doc/voralix/copyright ./usr/share/doc/voralix/changelog.gz \
              ./usr/share/locale/de/LC_MESSAGES/voralix.mo; do
    grep -qF " $path" <<<"$content" || fail "the package lacks $path"
  done
  if [ "$gui" = yes ]; then
    for path in ./usr/bin/voralix ./usr/share/applications/voralix.desktop \
                ./usr/share/icons/hicolor/scalable/apps/voralix.svg ./usr/share/man/man1/voralix.1.gz; do
      grep -qF " $path" <<<"$content" || fail "the package lacks $path"
    done
  fi

  dpkg -x "$deb" "$root/root" || fail "dpkg -x"
  cp "$deb" "$root/voralix.deb"
  check_links "$root/root/usr/bin/voralix-convert" "$build"
  finish
}

check_convert() {
  local root=$1 sample=$2
  local program=$root/root/usr/bin/voralix-convert
  [ -x "$program" ] || { fail "the unpacked package has no usr/bin/voralix-convert"; finish; }
  local tmp
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp"' EXIT
  mkdir "$tmp/work"
  "$sample" "$tmp/work/in.tif" || { fail "cannot write the sample TIFF"; finish; }
  local pages_in=3  # the sample writer's pages
  if ! (cd "$tmp/work" && "$program" -o out.pdf in.tif) >"$tmp/log" 2>&1; then
    cat "$tmp/log" >&2
    fail "the packaged voralix-convert failed"
    finish
  fi
  qpdf --check "$tmp/work/out.pdf" >"$tmp/qpdf.log" 2>&1 || { cat "$tmp/qpdf.log" >&2; fail "qpdf --check"; }
  local pages
  pages=$(qpdf --show-npages "$tmp/work/out.pdf" 2>/dev/null)
  [ "$pages" = "$pages_in" ] || fail "the PDF has '$pages' pages, the sample $pages_in"
  # Only the input and the PDF remain: the temporary merge file is gone.
  local left
  left=$(cd "$tmp/work" && ls -A | sort | tr '\n' ' ')
  [ "$left" = "in.tif out.pdf " ] || fail "the folder holds '$left' after the run"
  finish
}

check_version() {
  local root=$1 first_line=$2 tiff_version=$3
  local program=$root/root/usr/bin/voralix-convert
  local out
  out=$("$program" --version 2>&1)
  local status=$?
  [ "$status" -eq 0 ] || fail "--version exits $status"
  [ "$(head -n 1 <<<"$out")" = "$first_line" ] || fail "--version prints '$(head -n 1 <<<"$out")', not '$first_line'"
  grep -qF "$tiff_version" <<<"$out" || fail "--version does not name libtiff $tiff_version: $out"
  finish
}

# Every tag lintian knows fails, pedantic ones too (the hardening of the
# programs is among them), but the .comment section: CPack strips the
# programs with plain strip, which keeps the compiler's version note.
check_lintian() {
  local root=$1
  [ -f "$root/voralix.deb" ] || { fail "no package to check in $root"; finish; }
  validate "lintian" lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
    --suppress-tags binary-has-unneeded-section "$root/voralix.deb"
  finish
}

mode=${1:-}
shift || true
case "$mode" in
  prefix) [ $# -eq 3 ] && check_prefix "$@" ;;
  package) [ $# -eq 3 ] && check_package "$@" ;;
  convert) [ $# -eq 2 ] && check_convert "$@" ;;
  version) [ $# -eq 3 ] && check_version "$@" ;;
  lintian) [ $# -eq 1 ] && check_lintian "$@" ;;
esac
echo "usage: install_test.sh prefix|package|convert|version|lintian ARGS..." >&2
exit 2
