#include "ImGuiHarness.h"
