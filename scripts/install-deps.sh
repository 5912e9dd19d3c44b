# Sourced by run.sh, test.sh and bench.sh: installs the Debian packages named, skipping those
# already installed, with sudo when not root.
install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# What building the program needs.
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libblkid-dev
                libmount-dev nlohmann-json3-dev libssl-dev zlib1g-dev libisofs-dev libudfread-dev
                fonts-ipafont-gothic fonts-noto-cjk)
# What the tests need besides: GoogleTest, and FUSE, ISO images and a fault file system for the
# end-to-end tests; a FAT image mounted through FUSE for a rescue folder without O_TMPFILE;
# genisoimage for UDF bridge images and isoinfo (from genisoimage) to check the disc parser.
# The metadata validators and bash-completion check what the package installs beside the program.
TEST_PACKAGES=(libgtest-dev googletest libfuse3-dev fuse3 fuseiso xorriso genisoimage fusefat
               dosfstools appstream desktop-file-utils bash-completion)
# What the windows preset and its tests need besides: the MinGW-w64 C++ compiler with posix
# threads, zlib built for it, and Wine (64-bit only) to run the tests; jq reads the command-line
# check's reports in its tests. GoogleTest's source and FUSE come with the test packages.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 jq)
# What scripts/windows-zip.sh needs besides, and CI to unpack the zip.
ZIP_PACKAGES=(zip unzip)
# What scripts/package.sh needs besides: dpkg-shlibdeps for the package's dependencies.
PACKAGE_PACKAGES=(dpkg-dev file)
# What checking the built package needs besides: its linter, and man to find the installed page.
PACKAGE_CHECK_PACKAGES=(lintian man-db)
# What scripts/tidy.sh needs besides.
TIDY_PACKAGES=(clang-tidy)
