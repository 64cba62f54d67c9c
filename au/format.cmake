# The Audio Unit, as the formats list (cmake/formats.cmake) knows it: made
# for macOS, and built on Linux as a stand-in for the tests, with a shim of
# the Mac calls it makes.
set(format_target qvfx_hipass_au)
set(format_bundle qvfx_hipass.component)
set(format_systems Darwin)
set(format_install Library/Audio/Plug-Ins/Components)
set(format_stand_in Linux)
# The factory that Info.plist's factoryFunction names.
qv_description_define(format_exports QV_AU_FACTORY_FUNCTION)
