#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own Wine prefix (never the
# user's home): QUELVO_WINEPREFIX, or wineprefix/ in the current folder's
# build-windows. Quiet: no hints about 32-bit Wine, no Mono or Gecko prompts.
set -euo pipefail
export WINEPREFIX=${QUELVO_WINEPREFIX:-${WINEPREFIX:-$PWD/wineprefix}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
