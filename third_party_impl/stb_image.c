/* stb_image's decoder, for platforms whose stb comes as the header alone. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
