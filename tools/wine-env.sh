# The Wine environment of the suite's private prefix, in one place. Sourced, not run, after
# setting SUITE_WINEPREFIX (plain sh passes no arguments to a sourced file):
#   SUITE_WINEPREFIX=PREFIX; . tools/wine-env.sh
# 64-bit prefix with 32-bit support, Wine's own messages off (an outer WINEDEBUG wins), and
# no Mono or Gecko prompts.
export WINEPREFIX="${SUITE_WINEPREFIX:?set SUITE_WINEPREFIX before sourcing wine-env.sh}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
