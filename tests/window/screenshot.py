#!/usr/bin/python3 -B
"""Takes the README's picture of the editor: a first start (no imgui.ini),
a small source file loaded into the Code Editor through the X server's input
at the widgets found on the screen.

Usage: screenshot.py BINARY RES_DIR OUTPUT.png
"""

import os
import shutil
import sys
import tempfile

import widgets
import window_test
import xserver
from editor_window import EditorWindow

SAMPLE = b"""// Moves the player along its velocity once per frame.
#include "MovementManager.h"

struct Player {
    float x = 0.0f, y = 0.0f;
    float dx = 1.5f, dy = 0.0f;
};

void step(MovementManager& movement, Player& player)
{
    movement.updatePosition(player.x, player.y, player.dx, player.dy);
}
"""


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    binary, res_dir, output = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="velkor-shot-") as cwd, xserver.Xvfb() as x:
        shutil.copytree(res_dir, os.path.join(cwd, "res"))
        with open(os.path.join(cwd, "player.cpp"), "wb") as f:
            f.write(SAMPLE)
        with EditorWindow(binary, cwd, xvfb=x) as app:
            app.wait_window()
            _, found = widgets.picture_with_layout(app)
            window_test.load_path(app, found, "player.cpp")
            image = widgets.picture(app)
            app.send_close_request()
            app.wait_exit()
    os.makedirs(os.path.dirname(output), exist_ok=True)
    image.save(output)
    print("wrote %s (%dx%d)" % (output, *image.size))


if __name__ == "__main__":
    main()
