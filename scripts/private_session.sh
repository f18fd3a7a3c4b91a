# Sourced by the scripts that start the real programs: a home, settings, data, cache and
# runtime folder of their own under the given work folder, an empty album folder there, the
# real window system (not the headless platform) and no sound server unless one is set later.
#   private_session <work folder>
private_session() {
  export HOME="$1/home"
  export XDG_CONFIG_HOME="$1/config"
  export XDG_DATA_HOME="$1/data"
  export XDG_CACHE_HOME="$1/cache"
  export XDG_RUNTIME_DIR="$1/runtime"
  export MNEMORA_ALBUM_DIR="$1/album"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM SESSION_MANAGER
  export PULSE_SERVER=unix:/nonexistent
}
