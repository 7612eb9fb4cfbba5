# The program's folders are layers, each a static library that sees only the
# layers below it. A layer lists the folders its files may include from; the
# build checks every include against that list.
#
#   window   cli         the two programs' own parts, neither sees the other
#      \     /
#        run             a set's job for either engine, the room, the locks
#      /     \
#   engine   sox         the builtin engine and the runs of SoX, side by side
#      \     /
#       core             sets, profiles, the remix table, the plan
#        |
#       files            WAV layout and chunks, sample formats, atomic output
#        |
#      platform          every call into the operating system

set(LAYERS_platform platform)
set(LAYERS_files files platform)
set(LAYERS_core core files platform)
set(LAYERS_engine engine core files platform)
set(LAYERS_sox sox core files platform)
set(LAYERS_run run engine sox core files platform)
set(LAYERS_cli cli run engine sox core files platform)
set(LAYERS_window window run engine sox core files platform)
