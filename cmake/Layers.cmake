# The program's folders are layers, each a static library that sees only the
# layers below it (drawn in the README's development section). Each list
# names the folders a layer's files may include from; CheckLayers.cmake holds
# every include against it.

set(LAYERS_platform platform)
set(LAYERS_files files platform)
set(LAYERS_core core files platform)
set(LAYERS_engine engine core files platform)
set(LAYERS_sox sox core files platform)
set(LAYERS_run run engine sox core files platform)
set(LAYERS_cli cli run engine sox core files platform)
set(LAYERS_window window run engine sox core files platform)
