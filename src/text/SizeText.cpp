/*
 * Puts a byte count into words, with the singular for exactly 1.
 */
#include "SizeText.h"

std::string sizeText(std::size_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
