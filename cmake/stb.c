/* stb_image's decoder and stb_image_resize's resizer, for platforms whose stb comes as the
   headers alone. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
