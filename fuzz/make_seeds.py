#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small starting points that reach the main paths at once: a texts.txt as a
translator writes one, engine scripts that connect, download the whole log, write and read,
lose the link; event records around the switches of daylight saving time. The formats are
described at the top of each fuzz/<target>.cpp. Run it again after changing a format.
"""

import calendar
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def write(target, name, data):
    path = CORPUS / target / name
    path.parent.mkdir(parents=True, exist_ok=True)
    assert len(data) < 4096, name
    path.write_bytes(data)


# --- fuzz_text_table: texts.txt files (Windows-1252) -----------------------------------------

CUR = b"\xa4"  # separates the items of a list text

write("fuzz_text_table", "typical.txt", b"\r\n".join([
    b"# KELO texts",
    b"Languages:Deutsch 07;English 09;Fran\xe7ais 0C;",
    b"Names:Deutsch;English;Fran\xe7ais;",
    b"104;name;Name hier;Insert Name Here;Nom ici;",
    b"119;event;Ereignis = ;Event = ;\xc9v\xe9nement = ;",
    b"187;connect;Verbinden;Connect;Connecter;",
    b"195;confirm;Best\xe4tigen \\n Port schlie\xdfen;Confirm \\n Close Port;Confirmer;",
    b"198;close;Schlie\xdfen;Close;Fermer;",
    b"1026;button;Verbinden;Connect;Connecter;",
    b"1071;status;Status;Status;\xc9tat;",
    b"2000;trig;Rauch aktiv" + CUR + b"BackStop" + CUR + CUR + b";Smoke Active" + CUR
    + b"BackStop;Fum\xe9e" + CUR + b"BackStop;",
    b"2003;aux;MainsOk" + CUR + b"BackStop;MainsOk" + CUR + b"BackStop;;",
    b"",
]))

write("fuzz_text_table", "edges.txt", b"\n".join([
    b"",  # an empty first line is the language header
    b"x;A 07;;B 09",
    b"#comment between lines",
    b"1041;;Get All first;",
    b"104;;shadowed by 1041;",
    b" 1018;;Schreiben;",
    b"+1020;;Lesen;",
    b"-1;;minus one;",
    b"201;;;B only;",
    b"202;;no closing semicolon",
    b"1063;;" + b"L" * 255 + b";",
    b"K" * 255 + b";;key too long;",
    b"2001;;" + CUR + CUR + b";",
    b"2002;;Panic" + CUR + b"SAI" + CUR + b"Extra;",
]))

write("fuzz_text_table", "many_languages.txt",
      b"L:" + b";".join(b"L%02d" % i for i in range(53)) + b"\n"
      + b"N:" + b";".join(b"Name %d" % i for i in range(53)) + b";" + b"n" * 300 + b"\n"
      + b"203;;" + b";".join(b"t%d" % i for i in range(53)) + b";\n")

write("fuzz_text_table", "header_only.txt", b"#only\nLanguages:Deutsch 07\r")

# The same table as another kind of file (the first byte, see fuzz_text_table.cpp): a FIFO, a
# link to /dev/zero, the file stretched to the size limit and one byte beyond, and an overlong
# line put in before the captions.
SMALL = b"L:Deutsch 07;English 09;\nN:Deutsch;English;\n1002;;9;\n1026;;Verbinden;Connect;\n"
write("fuzz_text_table", "kind_fifo.bin", b"\x00" + SMALL)
write("fuzz_text_table", "kind_dev_zero.bin", b"\x01" + SMALL)
write("fuzz_text_table", "kind_size_limit.bin", b"\x03\x01" + SMALL)
write("fuzz_text_table", "kind_size_beyond.bin", b"\x03\x02" + SMALL)
write("fuzz_text_table", "kind_overlong_line.bin", b"\x04\x03\x2e" + SMALL)


# --- fuzz_exchange_engine: scripts -----------------------------------------------------------

def connect(device=True, ok=True):
    return bytes([0, (1 if device else 0) | (2 if ok else 0)])


def responder(mode, seed):
    return bytes([13, mode]) + struct.pack("<I", seed)


def silent(arg):
    return bytes([19, arg])  # 1 + 4 * arg ticks


def reply(payload, echo=True, length=None):
    """A reply of `length` bytes (a whole frame when None), zero-padded."""
    size = 12 if length is None else length
    payload = (bytes(payload) + bytes(size))[:size]
    return bytes([12, 0 if length is None else 128 + length, 1 if echo else 0]) + payload


def ticks(chunks):
    out = bytes([10, len(chunks) - 1])
    for chunk in chunks:
        out += bytes([len(chunk)]) + bytes(chunk)
    return out


GET_ALL, WRITE, READ, SET_DATE, SET_SERVICE, CLEAR, DEFAULTS, GONE = 1, 2, 3, 4, 5, 6, 7, 8

write("fuzz_exchange_engine", "connect_idle.bin",
      connect() + responder(2, 0x1234) + silent(40))

write("fuzz_exchange_engine", "get_all_full_log.bin",
      connect() + responder(2, 0x2001) + silent(35) + bytes([GET_ALL])
      + silent(255) + silent(255) + silent(255))

write("fuzz_exchange_engine", "get_all_pressed_twice.bin",
      connect() + responder(2, 0x3000) + silent(35) + bytes([GET_ALL]) + silent(3)
      + bytes([GET_ALL]) + ticks([[]]) + bytes([GET_ALL, CLEAR]) + silent(30))

write("fuzz_exchange_engine", "write_read.bin",
      connect() + responder(2, 0x4444) + silent(40) + bytes([WRITE]) + silent(10)
      + bytes([READ, WRITE]) + silent(10) + bytes([14, 1, 3]) + b"120"
      + bytes([14, 3, 2]) + b"x5" + bytes([WRITE, 14, 3, 2]) + b"30" + bytes([WRITE])
      + silent(10) + bytes([DEFAULTS, 16, 1, 3, WRITE]) + silent(10))

# Bytes fed between ticks: the reply is read at the second tick after its command was sent.
write("fuzz_exchange_engine", "raw_replies.bin",
      connect() + ticks([[], [], [0, 0, 1, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0]])
      + ticks([[], [0, 0, 1, 0, 0], [0, 0, 1, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 9, 9]])
      + ticks([[], [0, 0, 3] + [1] * 9]))


def script_reply(code, payload=(), length=12):
    """A reply taken from the script by responder mode 1."""
    data = (bytes([0, 0, code]) + bytes(payload) + bytes(length))[:length]
    return bytes([0 if length == 12 else 128 + length, 0]) + data


# Every reply code, then short and over-long replies, answered as each frame goes out.
write("fuzz_exchange_engine", "replies_from_script.bin",
      connect() + responder(1, 0) + silent(40)
      + b"".join(script_reply(c, [0x41, 0x42, 0x43, 0x44, 0x08, 0x81, 0x10])
                 for c in (1, 3, 4, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 24, 0, 255))
      + script_reply(17, [0x40, 0x01]) + script_reply(17, [0x46, 0x01])
      + script_reply(23, [99]) + script_reply(23, [100])
      + script_reply(1, [], length=5) + script_reply(1, [0] * 20, length=24)
      + script_reply(19, b"1v07", length=0))


write("fuzz_exchange_engine", "link_loss.bin",
      connect() + responder(2, 0x5555) + silent(10) + bytes([GONE]) + silent(2)
      + connect() + bytes([GONE]) + connect() + silent(5) + connect(ok=False)
      + connect(ok=True) + bytes([9, 0x03]) + connect() + bytes([9, 0x00]) + connect(False)
      + bytes([9, 0x28]) + connect() + silent(5) + bytes([9, 0x04]) + silent(5))

write("fuzz_exchange_engine", "calibrate_and_clock.bin",
      bytes([15, 0]) + connect() + responder(2, 0x6666) + bytes([SET_DATE, SET_SERVICE])
      + silent(30) + bytes([18, 1, 3]) + silent(5) + bytes([17]) + struct.pack("<q", 2**31 + 5)
      + bytes([SET_DATE]) + silent(5))


# --- fuzz_event_records: records and list lines ----------------------------------------------

def record(when, code, detail=0):
    return bytes([0]) + bytes([0, 0, 21]) + struct.pack("<i", when) + bytes([code, detail, 0, 0, 0])


def line(text, utf8=False):
    data = text.encode("utf-8") if utf8 else text.encode("latin-1")
    return bytes([7 if utf8 else 3, len(data)]) + data


T0 = calendar.timegm((2010, 3, 5, 14, 7, 9))
SUMMER_2010 = calendar.timegm((2010, 3, 28, 1, 0, 0))
WINTER_2010 = calendar.timegm((2010, 10, 31, 1, 0, 0))

write("fuzz_event_records", "every_code_utc.bin",
      bytes([0]) + b"".join(record(T0 + c, c, 0xA5) for c in range(0, 19)))

write("fuzz_event_records", "dst_switches.bin",
      bytes([1]) + b"".join(record(t, 8, 0x5A)
                            for t in (SUMMER_2010 - 1, SUMMER_2010, WINTER_2010 - 1,
                                      WINTER_2010, 0, -1, 2**31 - 1)))

write("fuzz_event_records", "translated_with_lines.bin",
      bytes([3]) + record(T0, 9, 0xFF) + record(T0, 1) + line("Caf\xe9 *joined?")
      + line("x*detail") + line("\u20ac \U0001F600 line", utf8=True) + record(T0, 0))
