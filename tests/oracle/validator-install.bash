# The Khronos glTF Validator, pinned, installed once into build/node/ with
# Debian's nodejs and npm. Source it after scripts/lib.sh; validator_install
# sets PACKAGE to the validator's folder (false after the npm log).

VALIDATOR_VERSION=2.0.0-dev.3.10
NODE_DIR=$DV_BUILD/node
PACKAGE=$NODE_DIR/node_modules/gltf-validator

validator_install() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    dv_install_packages nodejs npm || return 1
  fi
  if ! grep -q "\"version\": *\"$VALIDATOR_VERSION\"" "$PACKAGE/package.json" 2>/dev/null; then
    dv_say "installing gltf-validator@$VALIDATOR_VERSION into $NODE_DIR"
    mkdir -p "$NODE_DIR"
    npm install --prefix "$NODE_DIR" --no-audit --no-fund --save-exact \
      "gltf-validator@$VALIDATOR_VERSION" >"$NODE_DIR/npm-install.log" 2>&1 ||
      { cat "$NODE_DIR/npm-install.log"; return 1; }
  fi
}
