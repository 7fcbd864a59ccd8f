#!/usr/bin/env bash
# The layering check must see a planted include: a small tree of three
# folders passes as its READMEs describe it, then fails, naming the file and
# line, for an include its README does not allow (in quotes, in angle
# brackets, by a path out of the folder, of a header another folder
# generates), for a folder named only under "Tests may include:" used by
# shipped code, for a part of a folder beyond the part its README names (a
# part of the including folder may be allowed more), and for two folders that
# include each other though their READMEs allow it.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$root/scripts/check_layers.py"
fail=0
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

folder() { # name readme-text
  mkdir -p "$t/$1/include/$1" "$t/$1/src" "$t/$1/tests" "$t/$1/inner/include/$1/inner"
  : >"$t/$1/CMakeLists.txt"
  printf '# %s\n\n%s Generated at build time: nothing.\n' "$1" "$2" >"$t/$1/README.md"
  printf '#pragma once\n' >"$t/$1/include/$1/api.h"
  printf '#pragma once\n' >"$t/$1/inner/include/$1/inner/deep.h"
}
folder ground 'May include: the C and C++ standard libraries only.'
folder middle 'May include: `ground/` headers. Tests may include: `upper/`.'
folder upper 'May include: `ground/`, `middle/include`. `tool/` may also include: `middle/inner`.'
mkdir -p "$t/upper/tool" "$t/upper/gen"
printf 'add_custom_command(OUTPUT ${_gen}/upper/made.h COMMAND true)\n' >"$t/upper/gen/CMakeLists.txt"
mkdir -p "$t/testkit"; : >"$t/testkit/CMakeLists.txt"
printf '# t\n\nMay include: `ground/`.\n' >"$t/testkit/README.md"
printf '#pragma once\n' >"$t/testkit/kit.h"

printf '#include "middle/api.h"\n#include "ground/api.h"\n#include <vector>\n#include "generated.h"\n' \
  >"$t/upper/src/a.cpp"
printf '#include "ground/api.h"\n#include "api.h"\n' >"$t/middle/src/b.cpp"
printf '#include "upper/api.h"\n#include "testkit/kit.h"\n' >"$t/middle/tests/b_test.cpp"

expect() { # name status pattern
  local out status
  out=$(python3 "$check" "$t" 2>&1); status=$?
  if [ "$status" != "$2" ] || ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $1: status $status, output:"; echo "$out"; fail=1
  fi
}

expect "clean tree" 0 ''
printf '#include "upper/api.h"\n' >>"$t/ground/src/c.cpp"
expect "upward include" 1 'ground/src/c.cpp:1: includes "upper/api.h" of upper/'
printf '#include <upper/api.h>\n' >"$t/ground/src/c.cpp"
expect "upward include in angle brackets" 1 'ground/src/c.cpp:1: includes "upper/api.h" of upper/'
printf '#include "../../upper/include/upper/api.h"\n' >"$t/ground/src/c.cpp"
expect "upward include by a path out of the folder" 1 \
  'ground/src/c.cpp:1: includes "../../upper/include/upper/api.h" of upper/'
printf '#include "upper/made.h"\n' >"$t/ground/src/c.cpp"
expect "generated header of a folder above" 1 \
  'ground/src/c.cpp:1: includes the generated header "upper/made.h" of upper/'
rm "$t/ground/src/c.cpp"
printf '\n#include "upper/api.h"\n' >>"$t/middle/src/b.cpp"
expect "test-only folder in shipped code" 1 'middle/src/b.cpp:4: includes "upper/api.h"'
printf '#include "ground/api.h"\n#include "middle/api.h"\n' >"$t/middle/src/b.cpp"
expect "clean again" 0 ''
printf '#include "middle/inner/deep.h"\n' >>"$t/upper/src/a.cpp"
expect "part beyond the named part" 1 'upper/src/a.cpp:5: includes "middle/inner/deep.h"'
printf '#include "ground/api.h"\n' >"$t/upper/src/a.cpp"
printf '#include "middle/inner/deep.h"\n#include <middle/api.h>\n' >"$t/upper/tool/t.cpp"
expect "a part allowed more" 0 ''

# Two folders whose READMEs allow each other still may not include each other.
printf '#include "ground/api.h"\n' >"$t/upper/src/a.cpp"
folder ground 'May include: `upper/`.'
printf '#include "upper/api.h"\n' >"$t/ground/src/c.cpp"
expect "cycle allowed by both READMEs" 1 'upper -> ground -> upper (a cycle of folders'

[ "$fail" = 0 ] && echo "check_layers: all cases passed"
exit "$fail"
