# The LV2 format, as the formats list (cmake/formats.cmake) knows it: not on
# macOS, where LV2 hosts are few.
set(format_target qvfx_hipass_lv2)
set(format_bundle qvfx_hipass.lv2)
set(format_systems Linux Windows)
set(format_install lib/lv2)
set(format_stand_in "")
set(format_exports lv2_descriptor)
