#!/usr/bin/python3 -B
"""A program that holds an X selection as the tests need its owner to be:
run as `clipboard_owner.py SELECTION MODE`, with the text on standard input;
it prints "ready" once it owns the selection and serves until killed.

Modes: "silent" takes every request and never answers (a hung program);
"utf8" serves the text as UTF8_STRING; "string" refuses UTF8_STRING and
serves STRING (Latin-1) alone; "incr" serves UTF8_STRING in INCR parts of
64 KiB, each once the requestor has taken the last; "manager", holding
CLIPBOARD_MANAGER, is a clipboard manager: asked to SAVE_TARGETS, it takes the
clipboard's UTF8_STRING from its owner, answers, and holds the clipboard with
it from then on."""

import sys

from Xlib import X, Xatom
from Xlib.display import Display
from Xlib.protocol import event

PART = 64 * 1024


def main():
    selection_name, mode = sys.argv[1], sys.argv[2]
    data = sys.stdin.buffer.read()
    dpy = Display()
    window = dpy.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    atom = dpy.intern_atom
    selection, targets, incr = atom(selection_name), atom("TARGETS"), atom("INCR")
    save_targets, clipboard, saved = atom("SAVE_TARGETS"), atom("CLIPBOARD"), atom("SAVED")
    offered = Xatom.STRING if mode == "string" else atom("UTF8_STRING")
    window.set_selection_owner(selection, X.CurrentTime)
    if dpy.get_selection_owner(selection) != window:
        sys.exit("could not own " + selection_name)
    print("ready", flush=True)
    # INCR transfers under way: (requestor window id, property) -> bytes left to send.
    sending = {}
    while True:
        e = dpy.next_event()
        if mode == "silent":
            continue
        if e.type == X.PropertyNotify and e.state == X.PropertyDelete:
            key = (e.window.id, e.atom)
            if key in sending:
                part, sending[key] = sending[key][:PART], sending[key][PART:]
                e.window.change_property(e.atom, offered, 8, part)
                if not part:
                    del sending[key]
                dpy.flush()
            continue
        if e.type != X.SelectionRequest:
            continue
        requestor, prop = e.requestor, e.property or e.target
        if mode == "manager" and e.target == save_targets:
            window.convert_selection(clipboard, offered, saved, X.CurrentTime)
            dpy.flush()
            notice = dpy.next_event()
            while notice.type != X.SelectionNotify:
                notice = dpy.next_event()
            if notice.property != X.NONE:
                data = window.get_full_property(saved, X.AnyPropertyType).value
                window.set_selection_owner(clipboard, X.CurrentTime)
                mode = "utf8"
            prop = X.NONE
        elif e.target == targets:
            requestor.change_property(prop, Xatom.ATOM, 32, [targets, offered])
        elif e.target == offered and mode == "incr":
            requestor.change_attributes(event_mask=X.PropertyChangeMask)
            requestor.change_property(prop, incr, 32, [len(data)])
            sending[(requestor.id, prop)] = data
        elif e.target == offered:
            requestor.change_property(prop, offered, 8, data)
        else:
            prop = X.NONE
        requestor.send_event(event.SelectionNotify(
            time=e.time, requestor=requestor, selection=e.selection, target=e.target,
            property=prop), event_mask=0)
        dpy.flush()


if __name__ == "__main__":
    main()
