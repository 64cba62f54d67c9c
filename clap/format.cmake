# The CLAP format, as the formats list (cmake/formats.cmake) knows it: on
# Linux and Windows the module file itself, on macOS a bundle folder.
set(format_target qvfx_hipass_clap)
set(format_bundle qvfx_hipass.clap)
set(format_systems Linux Windows Darwin)
set(format_install lib/clap)
set(format_stand_in "")
set(format_exports clap_entry)
