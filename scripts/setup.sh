# Shared set-up for scripts/test and scripts/demo (sourced, not run).
# Installs the Debian 12 packages the build needs, then configures and builds into build/ and
# registers the kerbos library into build/registry.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KERBOS_BUILD_DIR:-$ROOT/build}"

# Everything the build and the tests need, on a machine that has nothing else: packages are
# installed without their recommendations, so each one needed is named here (Qt 6 Charts needs
# Qt 6 OpenGL, which qt6-base-dev only recommends). Extra ones can be asked for in
# KERBOS_EXTRA_PACKAGES.
PACKAGES=(
    build-essential cmake ninja-build pkg-config python3 git
    libgtest-dev libgmock-dev libbenchmark-dev
    # the early-bound calls of every member in the component tests
    libffi-dev
    libcli11-dev nlohmann-json3-dev
    libsymspg-dev
    libopenblas-dev liblapack-dev
    # girovan-cli --batch under mpirun (the build works without them, batches then run on one
    # machine only).
    libopenmpi-dev openmpi-bin
    # The fit of polarisabilities to measured indices.
    libgsl-dev
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libgl-dev fonts-dejavu-core
    poppler-utils
    # The Python client (python/) and its tests.
    pybind11-dev python3-dev python3-numpy python3-pytest
    # The independent powder-pattern calculator the kerbos powder tests compare with (they
    # skip without it).
    python3-pymatgen
    libtinygltf-dev
    # Test dependencies: a real VRML viewer (tovrmlx3d, view3dscene under Xvfb) reads the scenes
    # the model tests write; ase is the independent neighbour search the bonds are checked against.
    view3dscene xvfb xauth python3-ase
    # The desktop program under Xvfb: keys sent and windows found (xdotool, x11-utils), the screen
    # dumped (xwd from x11-apps) and written as PNG (python3-pil).
    xdotool x11-utils x11-apps python3-pil
    # The distributed Go (girovan/mpi, optional: the build leaves it out without them).
    libopenmpi-dev openmpi-bin libscalapack-openmpi-dev
)
# shellcheck disable=SC2206
PACKAGES+=(${KERBOS_EXTRA_PACKAGES:-})

install_missing_packages() {
    local missing=()
    local p
    for p in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing packages: ${missing[*]}"
    local SUDO=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            SUDO=(sudo)
        else
            echo "error: packages missing (${missing[*]}) and not root, and sudo is not available" >&2
            exit 1
        fi
    fi
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures with a CMake preset (KERBOS_PRESET, default "default": RelWithDebInfo in build/;
# CI uses "ci", the same with warnings as errors), then builds.
configure_and_build() {
    # shellcheck disable=SC2206
    local extra=(${KERBOS_CMAKE_ARGS:-})
    [ -n "${KERBOS_BUILD_TYPE:-}" ] && extra+=("-DCMAKE_BUILD_TYPE=$KERBOS_BUILD_TYPE")
    (cd "$ROOT" && cmake --preset "${KERBOS_PRESET:-default}" -B "$BUILD_DIR" "${extra[@]}")
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
    register_library
}

# Registers the freshly built component library into a registry inside the build tree, so that
# hosts started from these scripts find its classes without touching the user's registry.
# Tests that need a registry of their own set KERBOS_REGISTRY_DIR themselves.
register_library() {
    export KERBOS_REGISTRY_DIR="$BUILD_DIR/registry"
    "$BUILD_DIR/kerbos/kerbos" register
}
