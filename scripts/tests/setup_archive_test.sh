#!/usr/bin/env bash
# The modules are fetched only from the machine's own Debian archive: the
# address comes from its apt sources, and a machine whose sources name none
# gets a clear refusal, without any address of ours, and an untouched cache.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/scripts/lib/apt_archive.sh"
fail=0
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

check() { # name expected etc-folder
  local got
  got=$(archive_uri bookworm "$3")
  if [ "$got" != "$2" ]; then
    echo "FAIL $1: expected '$2', got '$got'"
    fail=1
  fi
}

mk() { rm -rf "$t/etc"; mkdir -p "$t/etc/sources.list.d"; }

mk
check "no sources" "" "$t/etc"

mk
cat >"$t/etc/sources.list.d/debian.sources" <<'S'
Types: deb
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main
S
check "deb822, security stanza first" "http://mirror.test/debian" "$t/etc"

mk
cat >"$t/etc/sources.list.d/a.sources" <<'S'
Types: deb
URIs: http://disabled.test/debian
Suites: bookworm
Enabled: no
S
cat >"$t/etc/sources.list.d/b.sources" <<'S'
Types: deb
URIs: http://other.test/debian
Suites: trixie
S
check "disabled or other release only" "" "$t/etc"

mk
printf '%s\n' '# deb http://commented.test/debian bookworm main' \
  'deb [ arch=amd64 signed-by=/k.gpg ] https://list.test/debian bookworm main' >"$t/etc/sources.list"
check "one-line list with options" "https://list.test/debian" "$t/etc"

mk
printf '%s\n' 'deb cdrom:[Debian 12]/ bookworm main' >"$t/etc/sources.list"
check "not a network archive" "" "$t/etc"

# Testing and unstable: sources that name the release by its alias are found,
# and the suite to fetch from is that alias; a stable machine takes no alias.
mk
printf '%s\n' 'deb http://alias.test/debian testing main' >"$t/etc/sources.list"
printf 'trixie/sid\n' >"$t/debian_version"
got=$(archive_source trixie "$t/etc" "$(debian_is_testing "$t/debian_version")")
if [ "$got" != "http://alias.test/debian testing" ]; then
  echo "FAIL testing by alias: got '$got'"; fail=1
fi
printf '12.8\n' >"$t/debian_version"
got=$(archive_source bookworm "$t/etc" "$(debian_is_testing "$t/debian_version")")
if [ -n "$got" ]; then echo "FAIL stable took an alias: got '$got'"; fail=1; fi
mk
printf 'Types: deb\nURIs: http://sid.test/debian\nSuites: sid\n' >"$t/etc/sources.list.d/s.sources"
got=$(archive_source "" "$t/etc" 1)
if [ "$got" != "http://sid.test/debian sid" ]; then
  echo "FAIL unstable without a codename: got '$got'"; fail=1
fi

# The whole script on a machine without a Debian archive: refused, named as
# the machine's archive, no address printed, nothing left in the cache.
mk
out=$(HOME="$t/home" XDG_CACHE_HOME="$t/cache" TOVAN_APT_ETC="$t/etc" \
  bash "$root/scripts/setup" 2>&1)
rc=$?
if [ "$rc" -eq 0 ]; then echo "FAIL setup without an archive exited 0"; fail=1; fi
if ! grep -q "the machine's Debian archive" <<<"$out"; then
  echo "FAIL setup's refusal does not name the machine's Debian archive: $out"; fail=1
fi
if ! grep -q "$t/cache/tovan-asn1" <<<"$out"; then
  echo "FAIL setup's refusal does not say which folder to fill: $out"; fail=1
fi
if grep -Eq '[a-z]+://' <<<"$out"; then
  echo "FAIL setup printed an address: $out"; fail=1
fi
if [ -n "$(ls -A "$t/cache" 2>/dev/null)" ]; then
  echo "FAIL setup left something in the cache"; fail=1
fi
if grep -Erq 'https?://[a-z]' "$root/scripts/setup" "$root/scripts/lib"; then
  echo "FAIL an archive address is built into scripts/setup"; fail=1
fi
[ "$fail" -eq 0 ] && echo "setup archive: all cases passed"
exit "$fail"
