# Sourced by the scripts that run the window under Xvfb: installs what they
# need and gives Qt a private runtime folder (it warns without one).
scripts/deps.sh shot
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
