# archive_uri CODENAME APT_ETC: prints the address of the machine's own Debian
# archive for this release (the first enabled apt source whose suites name it),
# or nothing when the machine's sources name none. Sourced by scripts/setup.
archive_uri() {
  # The machine's own Debian archive: the source whose suites name this
  # release, so that no outside address is built into the project.
  local codename=$1 etc=$2 uri=""
  if compgen -G "$etc/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk -v want="$codename" '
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
  if [ -z "$uri" ] && [ -f "$etc/sources.list" ]; then
    uri=$(awk -v want="$codename" '
      $1 == "deb" || $1 == "deb-src" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) { print $i; exit }
      }' "$etc/sources.list" 2>/dev/null || true)
  fi
  case "$uri" in
    http://* | https://* | file:/* | mirror://* | mirror+*) echo "$uri" ;;
    *) echo "" ;;
  esac
}
