# Settings for the Windows programs built with MinGW-w64, here or on Windows.

# The compiler's runtime and the toolkit are linked in, so the programs need
# no DLL but libsndfile's (LGPL, shipped beside them).
add_link_options(-static -static-libgcc -static-libstdc++)
# No min and max macros from windows.h: they break std::min and std::max.
add_compile_definitions(NOMINMAX)
# M_LN10 and its kin, which glibc gives without asking.
add_compile_definitions(_USE_MATH_DEFINES)

# The path a Windows program under Wine uses for a file of this machine:
# Wine shows the whole file system as drive Z:.
function(wine_path out path)
  if(CMAKE_CROSSCOMPILING)
    string(REPLACE "/" "\\" path "${path}")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
