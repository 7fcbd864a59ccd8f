#!/usr/bin/env bash
# A new user's first run of scripts/setup, on a copy of the scripts in a
# scratch tree so that the clone's own link and the user's cache are never
# touched. apt-get, sudo, dpkg-query, id and getent are stand-ins on a PATH
# that holds nothing else of the machine's package tools, so each case
# decides what the machine has: an empty cache filled by a fetch, a fetch
# that fails, missing packages without root, sudo or apt, HOME unset, and a
# real folder where the link belongs.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail=0
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

# Only the plain tools the script uses; no sudo, apt-get or dpkg-query.
mkdir -p "$t/sys"
for c in bash awk grep sed mktemp rm mkdir cat ln readlink tar cp mv basename dirname head ls \
  env cut gzip bzip2 xz sort; do
  p=$(command -v "$c") && ln -s "$p" "$t/sys/$c"
done

mkdir -p "$t/etc/sources.list.d"
printf 'Types: deb\nURIs: http://archive.test/debian\nSuites: bookworm\nComponents: main\n' \
  >"$t/etc/sources.list.d/debian.sources"

stub() { # name body
  printf '#!/bin/bash\n%s\n' "$2" >"$t/bin/$1"
  chmod +x "$t/bin/$1"
}

# fresh: a new scratch tree, stand-ins and an empty temporary folder.
# $1: which packages dpkg-query calls installed ("all" or "none").
fresh() {
  rm -rf "$t/repo" "$t/bin" "$t/tmp" "$t/cache" "$t/home" "$t/log"
  mkdir -p "$t/repo/scripts" "$t/bin" "$t/tmp" "$t/home"
  cp -r "$root/scripts/setup" "$root/scripts/lib" "$t/repo/scripts/"
  if [ "$1" = all ]; then
    stub dpkg-query 'echo "install ok installed"'
  else
    stub dpkg-query 'exit 1'
  fi
  stub id 'echo 0'
  stub getent "echo \"user:x:1000:1000::$t/home:/bin/bash\""
  # apt-get: update succeeds; source writes a small wireshark tarball.
  stub apt-get "echo \"apt-get \$*\" >>'$t/log'
case \" \$* \" in
  *' source '*)
    d=\$(mktemp -d)
    for m in rrc lte-rrc nr-rrc s1ap; do
      mkdir -p \"\$d/wireshark-9.9/epan/dissectors/asn1/\$m\"
      echo \"M DEFINITIONS ::= BEGIN END\" >\"\$d/wireshark-9.9/epan/dissectors/asn1/\$m/\$m.asn\"
    done
    tar -czf wireshark_9.9.orig.tar.gz -C \"\$d\" wireshark-9.9
    rm -rf \"\$d\" ;;
esac
exit \${APT_FAIL:-0}"
}

run() { # env assignments..., then runs setup; sets out and rc
  out=$(env -i PATH="$t/bin:$t/sys" TMPDIR="$t/tmp" TOVAN_APT_ETC="$t/etc" "$@" \
    bash "$t/repo/scripts/setup" 2>&1)
  rc=$?
}

expect() { # name condition-result message
  if [ "$2" -ne 0 ]; then
    echo "FAIL $1: $3"
    echo "  output: $out"
    fail=1
  fi
}

modules_in() { [ -f "$1/rrc/rrc.asn" ] && [ -f "$1/s1ap/s1ap.asn" ]; }

# 1. An empty cache: the fetch fills it, the link points at it, nothing is
#    left in the temporary folder, and the script exits 0.
fresh all
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1"
expect "first run exits 0" "$rc" "exit $rc"
modules_in "$t/cache/asn1"; expect "first run fills the cache" $? "no modules in the cache"
[ "$(readlink "$t/repo/third_party/asn1")" = "$t/cache/asn1" ]
expect "first run links the cache" $? "link is '$(readlink "$t/repo/third_party/asn1")'"
[ -z "$(ls -A "$t/tmp")" ]; expect "first run cleans up" $? "left: $(ls -A "$t/tmp")"
[ ! -e "$t/cache/asn1.new" ]; expect "first run leaves no half cache" $? "asn1.new remains"

# 2. Everything present: silent, and neither sudo nor apt-get is asked.
rm -f "$t/log"
stub id 'echo 1000'
rm -f "$t/bin/apt-get"
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1"
expect "second run exits 0" "$rc" "exit $rc"
[ -z "$out" ]; expect "second run is silent" $? "it printed something"

# 3. A fetch that fails: non-zero, the cache untouched, no scratch folder left.
fresh all
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1" APT_FAIL=100
[ "$rc" -ne 0 ]; expect "failed fetch exits non-zero" $? "exit 0"
[ ! -e "$t/cache/asn1" ]; expect "failed fetch leaves no cache" $? "cache made"
[ -z "$(ls -A "$t/tmp")" ]; expect "failed fetch cleans up" $? "left: $(ls -A "$t/tmp")"

# 4. Missing packages, not root and no sudo: the packages and the command to
#    install them, no "command not found", exit 1.
fresh none
stub id 'echo 1000'
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1"
[ "$rc" -eq 1 ]; expect "no sudo exits 1" $? "exit $rc"
grep -q "apt-get install --no-install-recommends .*cmake" <<<"$out"
expect "no sudo names the command" $? "no install command"
! grep -q "not found" <<<"$out"; expect "no sudo: no command-not-found" $? "command not found"

# 5. Missing packages on a machine without apt-get, as root: the same.
fresh none
rm -f "$t/bin/apt-get"
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1"
[ "$rc" -eq 1 ]; expect "no apt exits 1" $? "exit $rc"
grep -q "no apt-get" <<<"$out" && grep -q "tshark" <<<"$out"
expect "no apt names the packages" $? "packages not named"
! grep -q "not found" <<<"$out"; expect "no apt: no command-not-found" $? "command not found"

# 6. HOME unset: the cache goes under the user's home folder, and the script
#    says so before it downloads anything.
fresh all
run
[ "$rc" -eq 0 ]; expect "HOME unset exits 0" $? "exit $rc"
grep -q "HOME is not set; the ASN.1 module cache is $t/home/.cache/tovan-asn1" <<<"$out"
expect "HOME unset says where the cache goes" $? "no word of the cache"
modules_in "$t/home/.cache/tovan-asn1"; expect "HOME unset fills that cache" $? "not filled"

# 7. A real folder where the link belongs is reported and left as it was.
fresh all
mkdir -p "$t/repo/third_party/asn1/rrc"
echo mine >"$t/repo/third_party/asn1/rrc/own.asn"
run HOME="$t/home" TOVAN_ASN1_CACHE="$t/cache/asn1"
[ "$rc" -eq 1 ]; expect "real folder exits 1" $? "exit $rc"
grep -q "is a real folder" <<<"$out"; expect "real folder is reported" $? "not reported"
[ "$(ls -A "$t/repo/third_party/asn1/rrc")" = own.asn ] && [ ! -L "$t/repo/third_party/asn1" ]
expect "real folder untouched" $? "folder changed"

[ "$fail" -eq 0 ] && echo "setup first run: all cases passed"
exit "$fail"
