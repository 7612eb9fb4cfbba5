# Sourced by run.sh, test.sh and package.sh: installs the Debian packages the
# build needs when they are missing.

BUILD_PACKAGES=(build-essential cmake pkg-config libwxgtk3.2-dev libsndfile1-dev sox)
TEST_PACKAGES=(libgtest-dev xvfb xauth clang-format)
# ./test.sh --fuzz: clang with libFuzzer and the sanitizers' runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages (${missing[*]}) and no sudo to install them; run as root." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" "$@"
}

# The libraries and programs built once more without precompiled headers,
# which shows a file that lacks an include. Unoptimised, for speed: the main
# build runs the tests.
build_without_precompiled_headers() {
    cmake -S . -B build-nopch -DCMAKE_BUILD_TYPE=Debug -DDRELMARK_PRECOMPILED_HEADERS=OFF \
        -DDRELMARK_BUILD_TESTS=OFF -DDRELMARK_BUILD_BENCH=OFF >/dev/null
    cmake --build build-nopch -j"$(nproc)"
}
