#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/ (run it after changing a seed)."""
import os
import sys


def lzw_codes(code_size, codes):
    out, bits, held = bytearray(), 0, 0
    for code, width in codes:
        bits |= code << held
        held += width
        while held >= 8:
            out.append(bits & 255)
            bits >>= 8
            held -= 8
    if held:
        out.append(bits & 255)
    blocks = bytearray([code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return blocks + b"\0"


def gif(version, width, height, frames, loop=None, comment=None):
    data = bytearray(version + bytes([width & 255, width >> 8, height & 255, height >> 8, 0x81, 0, 0]))
    data += bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])[:12]
    if loop is not None:
        data += b"!\xff\x0bNETSCAPE2.0\x03\x01" + bytes([loop & 255, loop >> 8, 0])
    for interlaced, local in frames:
        data += b"!\xf9\x04\x05\x0a\x00\x01\x00"
        packed = (0x40 if interlaced else 0) | (0x80 if local else 0)
        data += b"," + bytes([0, 0, 0, 0, width, 0, height, 0, packed])
        if local:
            data += bytes([10, 20, 30, 40, 50, 60])
        pixels = [(4, 3)] + [((x + y) % 2, 3) for y in range(height) for x in range(width)]
        data += lzw_codes(2, pixels[:1] + [(c, 3) for c, _ in pixels[1:3]] + [(5, 3)])
    if comment:
        data += b"!\xfe" + bytes([len(comment)]) + comment + b"\0"
    return bytes(data + b";")


def bmp(bits, width, height, palette=None, top_down=False):
    row = ((width * bits + 31) // 32) * 4
    colours = len(palette) if palette else 0
    offset = 14 + 40 + 4 * colours
    size = offset + row * height
    data = bytearray(b"BM" + size.to_bytes(4, "little") + bytes(4) + offset.to_bytes(4, "little"))
    h = -height if top_down else height
    data += (40).to_bytes(4, "little") + width.to_bytes(4, "little") + h.to_bytes(4, "little", signed=True)
    data += (1).to_bytes(2, "little") + bits.to_bytes(2, "little") + bytes(4) + (row * height).to_bytes(4, "little")
    data += bytes(8) + colours.to_bytes(4, "little") + bytes(4)
    for b, g, r in palette or []:
        data += bytes([b, g, r, 0])
    for y in range(height):
        line = bytearray(row)
        for x in range(width):
            if bits == 24:
                line[3 * x:3 * x + 3] = bytes([x * 40 & 255, y * 60 & 255, (x + y) * 20 & 255])
            elif bits == 32:
                line[4 * x:4 * x + 4] = bytes([x * 40 & 255, y * 60 & 255, (x + y) * 20 & 255, 255])
            elif bits == 8:
                line[x] = (x + y) % colours
            elif bits == 4:
                line[x // 2] |= ((x + y) % colours) << (0 if x % 2 else 4)
            elif bits == 1:
                line[x // 8] |= ((x + y) % 2) << (7 - x % 8)
        data += line
    return bytes(data)


def editor(text, ops, tab=4, lines=8, columns=30, undo_limit=None):
    """An editor input: tab width (0x80 added: the editor's own undo limit of ten steps), window, the start text,
    then operations (see editor_target.cpp)."""
    return bytes([tab | (0x80 if undo_limit == 10 else 0), lines - 1, columns - 1]) + text + b"\0" + ops


def fb09(unit, procedure, source, start=0x100, size=0x40, lines=((0x100, 10), (0x120, 12))):
    """Debug information of one unit with one procedure and one line block, as the build step writes it."""
    u16 = lambda v: v.to_bytes(2, "little")
    u32 = lambda v: v.to_bytes(4, "little")
    names = [unit, procedure, source]
    out = bytearray(b"FB09" + u32(0))
    entries = []

    def subsection(kind, body):
        while len(out) % 4:
            out.append(0)
        entries.append((kind, 1 if kind != 0x130 else 0, len(out), len(body)))
        out.extend(body)

    subsection(0x120, u16(0) + u16(0) + u16(1) + u16(0) + u32(1) + u32(0) + bytes(12) + u16(1) + u16(1) + u32(start) + u32(size))
    body = bytearray(44)
    body[12:16], body[24:28], body[36:40] = u32(size), u32(start), u32(2)
    subsection(0x125, u32(1) + u16(46) + u16(0x205) + body)
    block = u16(1) + u16(len(lines)) + b"".join(u32(o) for o, _ in lines) + b"".join(u16(n) for _, n in lines)
    end = start + size - 1
    src = u16(1) + u16(1) + u32(16) + u32(start) + u32(end)
    src += u16(1) + u32(3) + u32(12 + 14) + u32(start) + u32(end)
    src += bytes((-len(src)) % 4)
    src = src[:22] + u32(len(src)) + src[26:]
    subsection(0x127, src + block)
    subsection(0x130, u32(len(names)) + b"".join(bytes([len(n)]) + n + b"\0" for n in names))
    while len(out) % 4:
        out.append(0)
    out[4:8] = u32(len(out))
    out += u16(16) + u16(12) + u32(len(entries)) + u32(0) + u32(0)
    for kind, module, offset, length in entries:
        out += u16(kind) + u16(module) + u32(offset) + u32(length)
    out += b"FB09"
    return bytes(out + u32(len(out) + 4))


def edit_buttons_block(buttons):
    """A "Data" block of in-edit buttons: (caption, hint, layout, tag, left, width) each."""
    data = bytearray(len(buttons).to_bytes(4, "little"))
    for caption, hint, layout, tag, left, width in buttons:
        lengths = (len(caption) + 1) | ((len(hint) + 1 if hint else 0) << 16)
        data += (30).to_bytes(4, "little") + lengths.to_bytes(4, "little")
        data += layout.to_bytes(2, "little") + tag.to_bytes(4, "little", signed=True) + bytes([1, 0, 1, 0])
        data += (2).to_bytes(2, "little") + left.to_bytes(2, "little", signed=True)
        data += (18).to_bytes(2, "little") + width.to_bytes(2, "little", signed=True)
        data += (3).to_bytes(4, "little", signed=True) + bytes([1, 1, 10, 0, 1, 0, 1, 0])
        data += caption + b"\0" + (hint + b"\0" if hint else b"")
    return bytes(data)


def made_button(caption_length, fill=ord("a"), hint_length=0):
    """One button for the writing half of the edit_buttons target (see edit_buttons_target.cpp)."""
    fields = bytes([2, 0, 0, 0, 7, 3, 1, 0, 5, 0, 40, 0, 18, 0, 21, 0, 4, 0b0011, 10, 1])

    def length(n):  # two bytes up to 65,535, then one whose value mod 4 is added
        return min(n, 65535).to_bytes(2, "big") + bytes([n - min(n, 65535)])

    return fields + length(caption_length) + bytes([fill]) + length(hint_length) + bytes([fill])


def placement(section):
    """A placement target input: what is read (bit 0 state, bit 1 position, bit 2 fixed size), then the INI file."""
    return lambda choice: bytes([choice]) + section


def seeds():
    grey = [(i * 60, i * 60, i * 60) for i in range(4)]
    return {
        "filter": {
            "arith": b"\0a + 1 > 2 AND c * 2 = 5 OR NOT (a <> 3)",
            "like": b"\0'abc' LIKE 'a*' XOR [x y] = 1",
            "functions": b"\0IIF(a > 1, MAX(a, 2), SQRT(16)) + LEN('x')",
            "huge": b"\0-'1e99999999999999999999' < b",
            "number": b"\x01-1e99999999999999999999",
            "small": b"\x011.5e-400",
        },
        "sql_text": {
            "select": b"SELECT a, b FROM t WHERE x = :p GROUP BY a HAVING count(*) > 1 ORDER BY 2 LIMIT 5",
            "comments": b"SELECT a FROM t ORDER /* c */ BY x; GROUP -- c\nBY y # z\n",
            "order_alone": b"SELECT ORDER INTO",
            "script": b"INSERT INTO t VALUES ('a;b'); /*! x */ UPDATE t SET `c;` = 1 -- ;\n; DELIMITER",
            "dashes": b"a--/**/x; a-/**/-/**/y",
        },
        "registry": {
            "file": b"\0Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"S\"=\"t\\\"x\\n\"\r\n"
                    b"\"N\"=dword:0000002a\r\n\"B\"=hex:01,02,\\\r\n  03\r\n@=\"d\"\r\n[HKEY_CURRENT_USER\\A\\B]\r\n",
            "swallow": b"\0[HKEY_CURRENT_USER\\A]\r\n\"Long\"=hex:zz,\\ \r\n\"Next\"=dword:00000003\r\n",
            "names": b"\x01Key\\Sub\0Name\0Value\0\x12\x34\x56\x78",
            "line_feed": b"\x01Ke\ny\0Na\rme\0V\0\x01\x02",
        },
        "editor": {
            # Operations (see editor_target.cpp): 0 command (index into kCommands: 21 select word right,
            # 23 select to line end, 32 select all, 40 line break, 42 undo, 43 redo, 46 paste, 52 overwrite
            # mode, 57 column select), 2 typed byte, 3 input-method string, 4 caret to column, line (odd: selecting),
            # 5 drop at column - 1, line - 1 (odd: a copy), 6 option or tab width, 7 replacement with undo,
            # 8 clipboard (odd: plain; bit 2: pasted at once), 9 block indent (odd) or unindent, 10 word at,
            # 11 undo (odd) or redo.
            "typing": editor(b"abc\ndef", b"\x02s\x02e\x02l\x00\x28\x00\x2a\x00\x2b\x00\x39\x00\x2e"),
            # the copy dropped at the start after its neighbour's blanks were replaced by nothing
            "drop_after_replacement": editor(b"\xc3\xab", b"\x00\x17\x05\x06\x00\x01\x04\x03\x01\x00\x04\x07\x01\x01"
                                             b"\x07\x00\x00\x15\x05\x00\x00\x01\x0b\x01\x0b\x01\x0b\x00\x0b\x00"),
            "drop": editor(b"one two three", b"\x04\x01\x01\x00\x04\x05\x01\x01\x05\x08\x00\x00\x0b\x01\x0b\x00"),
            "blocks": editor(b"ab\n  cd\nef", b"\x00\x20\x09\x01\x06\xfa\x02\x09\x00\x09\x00\x0b\x01\x0b\x01\x0b\x01"),
            "pastes": editor(b"ab\ncd", b"\x08\x04x\r\ny\x04\x01\x00\x08\x02pq\x05\x0b\x01\x0b\x00"),
            # twelve steps typed at the limit of ten: the two oldest go, undo of all stops short of the start
            "undo_limit": editor(b"ab\ncd", b"\x02x" * 6 + b"\x00\x28" + b"\x02y" * 5 + b"\x0b\x01" * 12 + b"\x0b\x00" * 4,
                                 undo_limit=10),
            "options": editor(b"a", b"\x06\x02\x04\x06\x01\x00\x03\x03\xc3\xa9x\x00\x34\x02z\x07\x02RR\x0b\x01\x0b\x01"),
        },
        "highlighter": {
            "sql": b"SELECT `a`, 'x''y', \"z\", 12.5e3, @v FROM t -- c\n/* long\n comment */ # h\nWHERE a <> 1 || b",
            "odd": b"\x98\xc4\x8d \x01 */ /* '\\' \"",
        },
        "bmp": {
            "rgb24.bmp": bmp(24, 5, 3),
            "rgb32.bmp": bmp(32, 4, 2, top_down=True),
            "pal8.bmp": bmp(8, 3, 3, grey),
            "pal4.bmp": bmp(4, 5, 2, grey),
            "mono.bmp": bmp(1, 9, 2, [(0, 0, 0), (255, 255, 255)]),
        },
        "gif": {
            "plain87a.gif": gif(b"GIF87a", 4, 3, [(False, False)]),
            "animated89a.gif": gif(b"GIF89a", 5, 4, [(False, False), (True, True)], loop=3, comment=b"seed"),
            "interlaced.gif": gif(b"GIF89a", 3, 9, [(True, False)]),
        },
        "unmangle": {
            # mode, options (1 arguments, 2 ".", 4 qualifier and base, 8 large buffer), [buffer size], name
            "function": b"\0\x09@Forms@TApplication@$bctr$qqrp6TClass",
            "template": b"\0\x0e@%Vec$4bool$i1$%@size",
            "operator_small": b"\0\x01\x00\x0c@TList@$bsubs$qul",
            "specials": b"\0\x0c@@$TFoo@x\0",
            # a C++ name of scopes, templates, an operator and arguments, mangled and decoded again
            "scopes": b"\x01\x03\x02\xc8\x05TMain\x50\x02\x01\x70\x03\x02\x05\x07\x20",
            "operator": b"\x01\x01\x10\x03\x02\x00\x01\x06\x20",
        },
        "debug_info": {
            # mode 0: the bytes of a module's file (after an address count)
            "module_file": b"\0\0" + bytes([0x7f] * 32) + fb09(b"alpha", b"@Alpha@First$qv", b"src/alpha.cpp"),
            "empty_name": b"\0\x01\x10\x01\0" + fb09(b"u", b"", b"a.cpp"),
            # mode 1: modules made from the bytes
            "modules": b"\x01\x02" + bytes(range(1, 120)),
            "short_tables": b"\x01\x00\x40\x01\x10\x00\x30\x03\x00\x20\x00\x10" + bytes(range(200, 256)) * 2,
        },
        "edit_buttons": {
            "two_buttons": b"\0" + edit_buttons_block([(b"/ow{5}C&ancel/ow{5}", b"Cancel it", 2, -7, 300, 21),
                                                       (b"", b"", 0, 0, -2, 0)]),
            "made": b"\1\2" + made_button(5) + made_button(3, ord("x"), 4),
        },
        "check_list": {
            "current": b"\3('Select' 0 True 'Insert' 2 False 'Update' 1 True)",
            "no_version": b"\0('Select' True False 'It''s' False True)",
            "old_version": b"\1('Select' False True 2 'Insert' True True 1)",
        },
        "form_placement": {
            "normal": placement(b"[TfrmFuzz]\nNormPos=10,20,410,320\nMinMaxPos=-1,-1,-1,-1\nShowCmd=1\n"
                                b"PixelsPerInch=96\nFlags=0\n")(3),
            "fixed_maximised": placement(b"[TfrmFuzz]\nNormPos=5, 6, 99, 77\nShowCmd=3\n")(7),
            "minimised_position_only": placement(b"[TfrmFuzz]\nNormPos=1,2,3\nShowCmd=2\n")(2),
        },
        "rtf_template": {
            # the first byte: rows of A (bits 0-1) and B (bits 2-3), the document head (0x10), charset 238 (0x20)
            "scan": b"\x17\\\\SCAN(A)\\\\ \\par \\\\A.NAME\\\\, \\\\b:CITY\\\\\\par \\\\ENDSCAN\\\\ \\par End",
            "row": b"\x1b\\trowd\\cellx1000\\cellx2000\\intbl \\\\A.NAME\\\\\\cell {\\\\B:CITY\\b\\\\}\\cell\\row\r\n"
                   b"\\pard after",
            "variables": b"\x31\\\\TITLE\\\\ \\'5cESC\\'5c \\\\FNUM(NUM,10:2)\\\\ \\\\FIMG(LOGO,3)\\\\ "
                         b"\\\\FEXP(A.PRICE)\\\\ \\\\customers.OK\\\\ \\\\NOPE\\\\",
            "document": b"\x06{\\rtf1\\ansi{\\fonttbl{\\f0\\froman\\fcharset0 Times;}\r\n{\\f1 Arial;}}"
                        b"{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
                        b"{\\info{\\title Seed}}\\pard {\\b \\\\SCAN(A)}\\\\\\par\r\n"
                        b"\\\\A.NAME\\\\\\par\r\n\\\\ENDSCAN\\\\\\par\r\n}",
        },
        "mail": {
            "list": b"\x05John Smith <John@Example.org>, (comment) a@b.c, \"x, y\" <z@w>, ,",
            "binary": bytes([7]) + bytes(range(256)),
        },
        # window byte (0-6: 15-21 bits), file count byte (1-4), 3-byte sizes of all files but the last, bytes
        "cabinet": {
            "log_text": bytes([0, 0]) + log_text(40000),
            # a frame of noise (stored) right before the short last frame
            "text_noise_text": bytes([6, 2]) + (20000).to_bytes(3, "little") + (50000).to_bytes(3, "little")
                               + log_text(20000) + noise(50000) + log_text(5000),
        },
    }


def log_text(size):
    lines = bytearray()
    n = 0
    while len(lines) < size:
        lines += b"---- 12.02.2026 %02d:%02d ----\r\nAccess violation at address %08X in module Quorvex\r\n" % (
            n % 24, n % 60, 0x401000 + n * 37)
        n += 1
    return bytes(lines[:size])


def noise(size, seed=12345):
    out = bytearray()
    x = seed
    for _ in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(x >> 16 & 255)
    return bytes(out)


def main(folder):
    for target, files in seeds().items():
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus"))
