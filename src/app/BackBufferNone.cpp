// BackBuffer where the platform tells nothing of it (WGL): every frame that changes is drawn whole.

#include "BackBuffer.h"

BackBuffer::BackBuffer(GLFWwindow* window) : window(window)
{
    (void)this->window;
}

int BackBuffer::age() const
{
    return 0;
}

void BackBuffer::showPart(int, int, int, int) const {}
