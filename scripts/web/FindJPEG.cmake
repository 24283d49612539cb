# Installed next to SDL2_imageConfig.cmake, whose find_dependency(JPEG) looks
# here first. Our SDL2_image decodes JPEG with stb, so libjpeg isn't linked:
# an empty target is all its config needs.
if(NOT TARGET JPEG::JPEG)
  add_library(JPEG::JPEG INTERFACE IMPORTED)
endif()
set(JPEG_FOUND TRUE)
set(JPEG_LIBRARIES "")
set(JPEG_INCLUDE_DIRS "")
