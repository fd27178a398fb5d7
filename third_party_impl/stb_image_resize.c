/* stb_image_resize's resizer, for platforms whose stb comes as the header alone. */
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
