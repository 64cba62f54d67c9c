# The VST 3 format, as the formats list (cmake/formats.cmake) knows it.
set(format_target qvfx_hipass)
set(format_bundle qvfx_hipass.vst3)
set(format_systems Linux Windows Darwin)
set(format_install lib/vst3)
set(format_stand_in "")
# The entry, exit, factory and text parser; on Windows the factory alone
# (DllMain is the DLL's entry).
set(format_exports GetPluginFactory ModuleEntry ModuleExit TCharToD)
set(format_exports_Darwin GetPluginFactory bundleEntry bundleExit TCharToD)
set(format_exports_Windows GetPluginFactory)
