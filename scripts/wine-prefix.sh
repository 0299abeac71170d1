# Sourced by the stages that run Windows programs: finds wine (Debian's wine64 package keeps its
# loader outside PATH) and its server, and makes the 64-bit wine prefix in the Windows build
# folder once. Needs $windows_build. wineboot runs under xvfb-run when no display is set.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")
export WINEPREFIX=$windows_build/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: their installers would open dialogs and wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.vex-ready" ]; then
  echo "creating the wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  if [ -n "${DISPLAY:-}" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
  else
    xvfb-run -a "$wine" wineboot -i >/dev/null 2>&1
  fi
  "$wineserver" -w
  touch "$WINEPREFIX/.vex-ready"
fi
