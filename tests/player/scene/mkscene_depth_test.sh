#!/usr/bin/env bash
# mkscene on descriptions nested as deep as a scene file may be, one level deeper, and 50,000 levels deep:
# the first is built, the others end with status 1 and a message naming the limit, without a crash.
#   mkscene_depth_test.sh MKSCENE
set -euo pipefail
mkscene=$1
# shellcheck source=../../game/headless_work.sh
source "$(dirname "$0")/../../game/headless_work.sh"
fail_files=("$work/err.txt")

# The document, a screen and images below them: `levels` levels in all.
describe() {
  local images=$(($1 - 2))
  {
    printf '<scene><TZPDB><TZPScreen>'
    if ((images > 0)); then
      printf '<TZPImage>%.0s' $(seq "$images")
      printf '</TZPImage>%.0s' $(seq "$images")
    fi
    printf '</TZPScreen></TZPDB></scene>\n'
  } >"$2"
}

describe 256 "$work/deepest.xml"
"$mkscene" "$work/deepest.xml" "$work/deepest.zpv" 2>"$work/err.txt" || fail "256 levels are not built"
[[ -s "$work/deepest.zpv" ]] || fail "256 levels wrote no scene"

for levels in 257 50000; do
  describe "$levels" "$work/deep.xml"
  status=0
  "$mkscene" "$work/deep.xml" "$work/deep.zpv" 2>"$work/err.txt" || status=$?
  [[ $status == 1 ]] || fail "$levels levels: status $status, not 1"
  grep -q "deep.xml: .*elements nest deeper than 256 levels, the most a scene file holds" "$work/err.txt" ||
    fail "$levels levels: no message naming the limit"
  [[ ! -e "$work/deep.zpv" ]] || fail "$levels levels wrote a scene"
done
echo "PASS"
