# Sourced by the scripts that build in the Release, sanitizer or fuzz folders: builds through
# CMakePresets.json's build presets (their job count and targets), so the folders and flags are
# written down once, there.
#
#   build_preset PRESET FOLDER [cmake --build options...]
#
# CMake runs a build preset only in its configure preset's folder. The scripts that take a
# folder of their own (VEX_BUILD_DIR, BUILD_DIR, VEX_LINUX_BUILD_DIR) pass it: when it is another
# folder than the preset's, that folder is built directly with the presets' two jobs.
presets_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The folder of the configure preset PRESET, from its binaryDir.
preset_folder() {
  awk -v name="\"$1\"" -v root="$presets_root" '
    /"configurePresets"/ { configure = 1 }
    /"buildPresets"/ { configure = 0 }
    configure && $0 ~ "\"name\": *" name { found = 1 }
    found && /"binaryDir"/ {
      sub(/.*"binaryDir": *"/, ""); sub(/".*/, ""); sub(/\$\{sourceDir\}/, root); print; exit
    }' "$presets_root/CMakePresets.json"
}

build_preset() {
  local preset=$1 folder=$2
  shift 2
  if [ "$(realpath -m "$folder")" = "$(realpath -m "$(preset_folder "$preset")")" ]; then
    (cd "$presets_root" && cmake --build --preset "$preset" "$@")
  else
    cmake --build "$folder" -j2 "$@"
  fi
}
