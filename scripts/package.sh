#!/usr/bin/env bash
# package.sh [DIST_DIR]: builds the downloads into DIST_DIR (default dist/):
#   kq4806-fwupdate_VERSION_ARCH.deb     the Debian package (debhelper, from debian/)
#   kq4806-fwupdate-VERSION-win64.zip    the Windows programs and their read-me
#   SHA256SUMS
# The Debian package is built from a copy of the tree in build-pkg/ (dpkg-buildpackage writes
# beside the source folder); the Windows programs in their own release build, build-win-release/.
# Needs what scripts/install-deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dist=${1:-$root/dist}
case $dist in /*) ;; *) dist=$root/$dist ;; esac

export CCACHE_DIR=${CCACHE_DIR:-/var/cache/kq4806-ccache}
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.ccache"
export CCACHE_NOHASHDIR=1

version=$(sed -n 's/^project(kq4806_fwupdate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [[ $package_version != "$version" ]]; then
  echo "package.sh: debian/changelog is at $package_version, the program at $version" >&2
  exit 1
fi
rm -rf "$dist"
mkdir -p "$dist"

# ---- Debian package --------------------------------------------------------------------------
work=$root/build-pkg
rm -rf "$work"
mkdir -p "$work/src"
tar -C "$root" --exclude='./build*' --exclude='./dist' --exclude='./.git' --exclude='./out' \
  -cf - . | tar -C "$work/src" -xf -
# With the copy as the cache's base folder, a copy in another checkout hits the cache too.
(
  cd "$work/src"
  export CCACHE_BASEDIR=$work/src DEB_BUILD_OPTIONS="noddebs parallel=2 ${DEB_BUILD_OPTIONS:-}"
  dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1
) || {
  tail -40 "$work/build.log" >&2
  echo "package.sh: the Debian package failed to build; see $work/build.log" >&2
  exit 1
}
cp "$work"/kq4806-fwupdate_"$version"_*.deb "$dist/"

# ---- Windows download ------------------------------------------------------------------------
win=$root/build-win-release
if [[ ! -f $win/build.ninja ]]; then
  cmake -S "$root" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_TESTS=OFF -DKQ_BUILD_BENCH=OFF >/dev/null
fi
CCACHE_BASEDIR=$root cmake --build "$win" --target kq_fwupdate_windows kq4806-fwupdate-demo \
  kq4806-fwtool >"$win/package-build.log" 2>&1 || {
  tail -40 "$win/package-build.log" >&2
  exit 1
}
name=kq4806-fwupdate-$version-win64
stage=$win/stage
rm -rf "$stage"
cmake --install "$win" --prefix "$stage/$name" --strip >/dev/null
# Fixed times and order: the same programs give the same archive.
find "$stage" -exec touch -d "@$(dpkg-parsechangelog -l debian/changelog -S Timestamp)" {} +
(cd "$stage" && find "$name" | LC_ALL=C sort | zip -X -q "$dist/$name.zip" -@)

(cd "$dist" && sha256sum -- *.deb *.zip >SHA256SUMS)
echo "package.sh: $(cd "$dist" && echo *.deb *.zip) in $dist"
