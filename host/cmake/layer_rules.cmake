# The host's folders from the bottom up, and which other folders each may
# include. Each folder is one library that links exactly these (Layers.cmake),
# and check_layers.cmake reads the same table off the sources in every build.
#
#   app        the top: start-up, the command table, the shell and update
#              commands, the main window, window state and geometry, page zoom
#   net doh mpv updater
#              features: each uses base (and platform's interfaces where it
#              must), and a feature may use another sideways
#   platform   the only code that touches GTK/WebKitGTK
#   base context
#              what everything may use; they use nothing of ours
set(VELORA_FOLDERS base context platform doh mpv net updater app)

set(VELORA_PATH_base src/base)
set(VELORA_USES_base "")
# The build-time application context: page files, permissions, build settings
# (the generated build_config.hpp counts as part of it).
set(VELORA_PATH_context context)
set(VELORA_USES_context "")

set(VELORA_PATH_platform src/platform)
set(VELORA_USES_platform base context)

set(VELORA_PATH_doh src/doh)
set(VELORA_USES_doh base context)
set(VELORA_PATH_mpv src/mpv)
set(VELORA_USES_mpv base platform)
set(VELORA_PATH_net src/net)
set(VELORA_USES_net base platform doh mpv)
set(VELORA_PATH_updater src/updater)
set(VELORA_USES_updater base context mpv)

set(VELORA_PATH_app src/app)
set(VELORA_USES_app base context platform doh mpv net updater)

# The GTK layer's own headers and the GStreamer plugin's: nothing outside
# platform includes them, so GTK, WebKitGTK and GStreamer stay out of every
# other folder.
set(VELORA_GTK_HEADERS "^platform/(gtk_|gst/)")
