#pragma once

#include <cstddef>
#include <string>

// A number of bytes as the panels' lines say it: "1 byte", "12 bytes".
std::string sizeText(std::size_t bytes);
