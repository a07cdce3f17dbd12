# Steps the Ardour checks share; sourced, not run.

# pick_ardour: sets version (the one asked for, else the newest installed) and lua (its
# ardourN-lua).
pick_ardour() {
    local candidate
    if [ -z "$version" ]; then
        for candidate in 8 7; do
            command -v "ardour$candidate-lua" > /dev/null && { version=$candidate; break; }
        done
    fi
    lua="ardour$version-lua"
}

# write_float_wav_preset FILE ID NAME: an export preset for the session's rate in 32-bit float WAV
# without dither (Ardour's own presets all quantise or resample), so runs compare sample for
# sample; exported files land in the session's export folder, named by timespan only.
write_float_wav_preset() {
    local file="$1" id="$2" name="$3"
    mkdir -p "$(dirname "$file")"
    cat > "$file" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$id" name="$name">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET
}
