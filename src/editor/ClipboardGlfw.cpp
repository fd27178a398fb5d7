// The clipboard where the editor has no connection of its own to the desktop: Dear ImGui's,
// through GLFW, and no primary selection.

#include "Clipboard.h"

class Clipboard::Transfer {};

void Clipboard::EndTransfer::operator()(Transfer* transfer) const
{
    delete transfer;
}

Clipboard::TransferPtr Clipboard::startTransfer(Selection)
{
    return nullptr;
}

Clipboard::State Clipboard::step(Transfer&, std::string&, std::string&)
{
    return State::Idle;
}

void Clipboard::setPrimary(const std::string&) {}
void Clipboard::noteOwnCopy() {}
void Clipboard::listen() {}
void Clipboard::handOver() {}
