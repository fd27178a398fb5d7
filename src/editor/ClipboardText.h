#pragma once

#include <string>

// Text in Latin-1 (X11's STRING, by the ICCCM), each byte the character of its code, as UTF-8.
std::string utf8OfLatin1(const std::string& latin1);
