#!/usr/bin/env bash
# Start-up of quillmere beside LÖVE's: see startup.py, which does the work.
#   startup.sh QUILLMERE ASSETS [REPEATS] [YARDSTICK] [--cache warm|cold|both]
exec python3 "$(dirname "$0")/startup.py" "$@"
