# shellcheck shell=bash
# The working folder of a test script that runs quillmere headless: source it after `set -euo pipefail`.
#   work         a temporary folder, removed when the script ends
#   pid          set it to the id of a program started in the background; it is killed when the script ends
#   fail_files   files that `fail` shows (standard error, the log ...), as far as they exist
#   fail TEXT    ends the test with "FAIL: TEXT" and the files
work=$(mktemp -d)
pid=
fail_files=()
cleanup() {
  [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local file
  for file in "${fail_files[@]}"; do
    [[ -f "$file" ]] && { echo "--- $file" >&2; cat "$file" >&2; }
  done
  exit 1
}
