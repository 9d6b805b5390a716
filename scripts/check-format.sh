#!/usr/bin/env bash
# Fails, naming each place, where a C++ source is not laid out as .clang-format says. With --fix,
# lays them out instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(find src tests bench tools -name '*.cpp' -o -name '*.h' | sort)
if [[ "${1:-}" == --fix ]]; then
    clang-format -i "${sources[@]}"
else
    clang-format --dry-run -Werror "${sources[@]}"
fi
