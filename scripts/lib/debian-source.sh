# shellcheck shell=bash
# Debian's source packages for the scripts that build our libraries for other platforms.
# Source it from bash, then:
#   debian_source_enable             makes apt list source packages (once, with root or sudo)
#   debian_source_fetch PACKAGE      fetches and unpacks PACKAGE once into the cache and prints its
#                                    folder, ${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}/
#                                    debian-src/PACKAGE_VERSION (the version without its epoch)
# Messages are prefixed with the calling script's name.

debian_source_say() { echo "$(basename "$0" .sh): $*" >&2; }

debian_source_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    debian_source_say "need root or sudo to run: $*"
    return 1
  fi
}

# Source entries for Debian's own archives, as the machine has them in Debian's standard files,
# in one file of our own: every enabled binary entry gets its source twin. Nothing is written when
# the machine already lists source packages itself. The files that earlier versions of our scripts
# wrote are replaced by this one, so apt does not see the same entries twice.
debian_source_list=/etc/apt/sources.list.d/glimmerwick-deb-src.sources
debian_source_old_lists=(/etc/apt/sources.list.d/glimmerwick-source.sources
                         /etc/apt/sources.list.d/glimmerwick-web-src.sources)

debian_source_enable() {
  local old=() f stanzas
  for f in "${debian_source_old_lists[@]}"; do
    [ -e "$f" ] && old+=("$f")
  done
  if [ ${#old[@]} -eq 0 ]; then
    [ -e "$debian_source_list" ] && return 0
    apt-cache showsrc --only-source zlib 2>/dev/null | grep -q '^Version:' && return 0
  fi
  debian_source_say "enabling Debian source packages in $debian_source_list"
  stanzas=$(mktemp)
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >>"$stanzas"
    echo >>"$stanzas"
  fi
  if [ -e /etc/apt/sources.list ]; then
    # One-line entries "deb [options] URI suite components..." become stanzas.
    sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+([^[:space:]]+)[[:space:]]+(.*)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
      /etc/apt/sources.list >>"$stanzas"
  fi
  if ! grep -q '^Types: deb-src' "$stanzas"; then
    rm -f "$stanzas"
    debian_source_say "no Debian package source found to take the source entries from"
    return 1
  fi
  debian_source_as_root install -m 0644 "$stanzas" "$debian_source_list" || { rm -f "$stanzas"; return 1; }
  rm -f "$stanzas"
  if [ ${#old[@]} -gt 0 ]; then
    debian_source_as_root rm -f "${old[@]}" || return 1
  fi
  debian_source_as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# The newest version apt lists whose files can be fetched (an archive may list a security update
# whose files it does not serve), fetched and unpacked once; an interrupted fetch is redone.
debian_source_fetch() {
  local package=$1 v dir
  local cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}/debian-src
  for v in $(apt-cache showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' |
             sort -u | sort -r -V); do
    dir=$cache/${package}_${v#*:}
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source -qq "$package=$v" >"$dir/fetch.log" 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.complete"
    fi
    echo "$dir"
    return 0
  done
  debian_source_say "could not fetch Debian's source package $package"
  return 1
}
