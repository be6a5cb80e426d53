#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds the locales the number-format tests run varnop-cli in, once per test
# run, into FOLDER (for LOCPATH): de_DE writes a comma, ps_AF a separator of
# two bytes in UTF-8. A locale that cannot be built here is left out, and the
# tests that need it say so as skipped.
# Usage: build-locales.sh FOLDER
set -uo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
locales=(de_DE ps_AF)
# Side by side: each takes a few seconds of one processor.
for locale in "${locales[@]}"; do
  localedef -i "$locale" -f UTF-8 "$folder/$locale.UTF-8" &
done
wait
# localedef's exit status also counts warnings; what counts is the result.
for locale in "${locales[@]}"; do
  if [ -f "$folder/$locale.UTF-8/LC_NUMERIC" ]; then
    echo "built $locale.UTF-8"
  else
    echo "could not build $locale.UTF-8 (Debian package locales)"
  fi
done
exit 0
