# Installed next to SDL2_imageConfig.cmake, whose find_dependency(PNG) looks
# here first. Our SDL2_image decodes PNG with stb, so libpng isn't linked:
# an empty target is all its config needs.
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG INTERFACE IMPORTED)
endif()
set(PNG_FOUND TRUE)
set(PNG_LIBRARIES "")
set(PNG_INCLUDE_DIRS "")
