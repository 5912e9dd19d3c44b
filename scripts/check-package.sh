#!/usr/bin/env bash
# Makes the Debian package, installs it as a user would (apt-get install ./velloran_*.deb), runs
# the installed program, finds its manual page, removes the package again, and lints it: lintian
# must report no error. Installs into this machine's /usr: for CI and for a machine of one's own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh
. scripts/install-deps.sh
install_packages "${PACKAGE_CHECK_PACKAGES[@]}"

deb=$(ls build/package/velloran_*.deb)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq velloran >/dev/null' EXIT

installed=$(command -v velloran)
[ "$installed" = /usr/bin/velloran ] || { echo "velloran runs from $installed" >&2; exit 1; }
/usr/bin/velloran --version
/usr/bin/velloran --list-drives
man -w velloran
test -f /usr/share/metainfo/invalid.velloran.Velloran.metainfo.xml
test -f /usr/share/bash-completion/completions/velloran

DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq velloran >/dev/null
trap - EXIT
if [ -e /usr/bin/velloran ]; then
    echo "/usr/bin/velloran is still there after the package was removed" >&2
    exit 1
fi
echo "installed, ran and removed $deb"

# Warnings and infos are printed too; only an error fails.
lintian --fail-on error --info "$deb"
