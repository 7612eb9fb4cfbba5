#!/usr/bin/env bash
# Fails when a source file strays from .clang-format; prints the places.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror --style=file $files
