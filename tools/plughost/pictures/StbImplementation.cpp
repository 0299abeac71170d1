// The stb image writer, compiled into plughost where no stb library is at hand (the Windows
// build; Linux links Debian's libstb). Pictures are read with libpng and libjpeg-turbo
// (PictureDecoding.h), never with stb_image. Third-party code: CMake compiles this file with
// its warnings off.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
