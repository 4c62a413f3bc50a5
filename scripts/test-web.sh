#!/usr/bin/env bash
# Builds the web page and tests it in Debian's Chromium, headless with its software WebGL: the
# dialog, the keys, the show's frames against the desktop capture tool's, the music's samples
# against the decoder's, and both ways the show ends. Pictures of what was compared are left in
# build-web/test-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/web.sh

# The browser, the decoder for the reference samples, and what the desktop capture tool needs.
scripts/install-deps.sh run
packages=(chromium vorbis-tools)
# A Node.js of the machine's own comes with its npm; otherwise Debian's.
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The DevTools client, exactly as the lock file pins it; never a browser download.
(cd web/test && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

# The desktop program's frames come from its capture tool.
cmake -S . -B build-web-reference -DGLIMMERWICK_BUILD_TESTS=OFF >/dev/null
nice -n 10 cmake --build build-web-reference -j2 --target glimmerwick-capture >/dev/null

# node runs in its own process group, so that every path out of here ends it and its browser.
node_pid=
cleanup() {
  if [ -n "$node_pid" ] && kill -0 "$node_pid" 2>/dev/null; then
    kill -TERM -- "-$node_pid" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$node_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM
set -m
node web/test/show.test.mjs --root "$root" \
  --capture build-web-reference/tools/capture/glimmerwick-capture &
node_pid=$!
set +m
wait "$node_pid"
