#!/usr/bin/env bash
# The program's catalog of texts: po/voralix.pot holds every text of the
# dialog, the command line and the run they share, as the sources mark them
# (_(), wxPLURAL(), wxTRANSLATE() in the dialog; voralix::tr(), trn() in the
# command line and the run); po/LANG.po hold their translations.
#   scripts/translations.sh update   rewrites po/voralix.pot from the sources
#                                    and merges it into every po/LANG.po
#   scripts/translations.sh check    fails when po/voralix.pot lacks a text of
#                                    the sources or holds one they no longer
#                                    have, or when a po/LANG.po leaves a text
#                                    untranslated or fuzzy
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-}"

extract() {
  # Places are kept by file, not line, so that moving code changes nothing.
  find app cli pipeline \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort |
    xargs xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: \
      -k -k_ -kN_ -kwxTRANSLATE -kwxPLURAL:1,2 -ktr -ktrn:1,2 \
      --add-location=file --sort-by-file \
      --package-name=VORALIX --msgid-bugs-address=voralix@voralix.example \
      -o - | sed '/^"POT-Creation-Date: /d' > "$1"
}

# The texts of a catalog without places, order or header dates.
texts() {
  msgcat --no-location --sort-output --no-wrap "$1" | sed '/^"POT-Creation-Date: /d; /^"PO-Revision-Date: /d'
}

case "$mode" in
  update)
    extract po/voralix.pot
    for po in po/*.po; do
      msgmerge --quiet --update --backup=none --add-location=file "$po" po/voralix.pot
    done
    ;;
  check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    extract "$work/voralix.pot"
    if ! diff -u <(texts po/voralix.pot) <(texts "$work/voralix.pot") > "$work/diff"; then
      cat "$work/diff" >&2
      echo "po/voralix.pot is not the sources' texts: run scripts/translations.sh update and translate what is new" >&2
      exit 1
    fi
    status=0
    for po in po/*.po; do
      msgmerge --quiet --add-location=file -o "$work/merged.po" "$po" "$work/voralix.pot"
      report=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$work/merged.po" 2>&1)
      echo "$po: $report"
      if grep -Eq 'untranslated|fuzzy' <<<"$report"; then
        msgattrib --untranslated "$work/merged.po" >&2 || true
        msgattrib --only-fuzzy "$work/merged.po" >&2 || true
        echo "$po does not translate every text" >&2
        status=1
      fi
    done
    exit "$status"
    ;;
  *)
    echo "usage: $0 update|check" >&2
    exit 2
    ;;
esac
