# Finds the machine's own Debian archive in its apt sources, so that no
# outside address is built into the project. Sourced by scripts/setup.

# archive_uri_for SUITE APT_ETC: the address of the first enabled apt source
# whose suites name SUITE (deb822 files first, then the one-line list), or
# nothing.
archive_uri_for() {
  local want=$1 etc=$2 uri=""
  if compgen -G "$etc/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk -v want="$want" '
      function flush() {
        if (uris != "" && deb && suite_ok && !disabled && !found) { split(uris, u, " "); print u[1]; found = 1 }
        uris = ""; deb = 0; suite_ok = 0; disabled = 0
      }
      FNR == 1 { flush() }
      /^[[:space:]]*$/ { flush(); next }
      /^Enabled:/ && tolower($2) == "no" { disabled = 1 }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") deb = 1 }
      /^URIs:/ { uris = ""; for (i = 2; i <= NF; i++) uris = uris " " $i }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want) suite_ok = 1 }
      END { flush() }
    ' "$etc"/sources.list.d/*.sources 2>/dev/null || true)
  fi
  if [ -z "$uri" ]; then
    local f
    for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      uri=$(awk -v want="$want" '
        $1 == "deb" || $1 == "deb-src" {
          i = 2
          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          if ($(i + 1) == want) { print $i; exit }
        }' "$f" 2>/dev/null || true)
      [ -n "$uri" ] && break
    done
  fi
  case "$uri" in
    http://* | https://* | file:/* | mirror://* | mirror+*) echo "$uri" ;;
    *) echo "" ;;
  esac
}

# archive_uri CODENAME APT_ETC: the archive for this release's codename.
archive_uri() {
  archive_uri_for "$1" "$2"
}

# debian_is_testing [FILE]: prints 1 on testing or unstable, whose
# debian_version reads "<codename>/sid".
debian_is_testing() {
  case "$(cat "${1:-/etc/debian_version}" 2>/dev/null || true)" in
    */sid*) echo 1 ;;
    *) echo 0 ;;
  esac
}

# archive_source CODENAME APT_ETC TESTING: prints "ADDRESS SUITE" for the
# source to fetch from: one naming the codename, or on testing and unstable
# one naming that release by its alias (testing, unstable, sid). Prints
# nothing when the sources name neither.
archive_source() {
  local codename=$1 etc=$2 testing=$3 suite uri
  local suites=()
  [ -n "$codename" ] && suites+=("$codename")
  [ "$testing" = 1 ] && suites+=(testing unstable sid)
  for suite in "${suites[@]}"; do
    uri=$(archive_uri_for "$suite" "$etc")
    if [ -n "$uri" ]; then
      echo "$uri $suite"
      return 0
    fi
  done
  echo ""
}
