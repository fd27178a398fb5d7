/* stb_image's decoder, stb_image_resize's resizer and stb_truetype's rasterizer, for platforms
   whose stb comes as the headers alone. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
