#!/usr/bin/python3
"""A MIDI controller on JACK for shortcuts_outside.py, run by Debian's python3
with python3-rtmidi. It opens the virtual ports "controller in" and
"controller out", prints "READY", then one "IN <hex>" line per message it
receives, and sends the hex bytes of every "SEND <hex>" line it reads."""
import sys

import rtmidi


def main():
    if len(sys.argv) != 1:
        print("usage: /usr/bin/python3 tests/control/midi_controller.py   (no arguments; lines on standard input)",
              file=sys.stderr)
        sys.exit(2)
    try:
        rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name="brvtest-probe").delete()
    except rtmidi.SystemError as e:
        print("midi_controller.py: no JACK server answers (%s)" % e, file=sys.stderr)
        sys.exit(1)
    received = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name="brvtest-controller")
    received.set_callback(lambda event, data=None: print("IN " + bytes(event[0]).hex(" ").upper(), flush=True))
    received.open_virtual_port("controller in")
    sender = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name="brvtest-controller")
    sender.open_virtual_port("controller out")
    print("READY", flush=True)
    for line in sys.stdin:
        if line.startswith("SEND "):
            sender.send_message(list(bytes.fromhex(line[5:].strip())))
    received.close_port()
    sender.close_port()


if __name__ == "__main__":
    main()
