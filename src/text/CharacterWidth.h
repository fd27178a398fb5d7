#pragma once

// How many columns of a monospace text the character takes: 2 for a wide one (CJK, most emoji),
// 0 for a combining mark or an invisible format character, else 1.
int characterColumns(char32_t codepoint);
