"""Independent reading of the project layouts 500-810, used by scripts/corpus-check.

It walks a project from the header to the end check (the paths section's version after
the backgrounds) and collects every medium it passes, so that the layouts the extractor
follows can be checked against real files without the extractor itself.
"""

import struct
import zlib

SIGNATURE = 1234321
VERSIONS = (500, 510, 530, 600, 701, 800, 810)


class Damaged(Exception):
    """The file does not follow the layout at some offset."""


def obfuscation_tables(seed):
    encode = list(range(256))
    a = 6 + seed % 250
    b = seed // 250
    for i in range(1, 10001):
        j = 1 + (i * a + b) % 254
        encode[j], encode[j + 1] = encode[j + 1], encode[j]
    decode = [0] * 256
    for k, e in enumerate(encode):
        decode[e] = k
    return encode, decode


def decode_701(data):
    """The version-7 file with every obfuscated byte decoded, and the offset G."""
    n1, n2 = struct.unpack_from("<ii", data, 8)
    seed = struct.unpack_from("<i", data, 16 + 4 * n1)[0]
    g = 20 + 4 * (n1 + n2)
    _, decode = obfuscation_tables(seed)
    out = bytearray(data)
    for p in range(g + 1, len(data)):
        out[p] = (decode[data[p]] - p) & 0xFF
    return bytes(out), g


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def need(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Damaged("ends at %d, %d bytes needed" % (self.pos, n))

    def int(self):
        self.need(4)
        v = struct.unpack_from("<i", self.data, self.pos)[0]
        self.pos += 4
        return v

    def bool(self):
        v = self.int()
        if v not in (0, 1):
            raise Damaged("bool %d at %d" % (v, self.pos - 4))
        return v

    def fields(self, kinds):
        """Passes over int32 fields, one per letter of `kinds`: "i" any int, "b" a bool."""
        for kind in kinds:
            self.bool() if kind == "b" else self.int()

    def skip(self, n):
        self.need(n)
        self.pos += n

    def bytes(self):
        n = self.int()
        if n < 0:
            raise Damaged("negative length at %d" % (self.pos - 4))
        self.need(n)
        v = self.data[self.pos:self.pos + n]
        self.pos += n
        return v

    string = bytes

    def zlib(self):
        raw = self.bytes()
        try:
            d = zlib.decompressobj()
            out = d.decompress(raw)
            if not d.eof:
                raise Damaged("zlib block cut short before %d" % self.pos)
            return out
        except zlib.error as e:
            raise Damaged("zlib block before %d: %s" % (self.pos, e))

    def expect(self, value, what):
        v = self.int()
        if v != value:
            raise Damaged("%s: %d, expected %d at %d" % (what, v, value, self.pos - 4))

    def head_8(self, value, what):
        """An 8.x entry block's head: the time of its last change, then its version."""
        self.skip(8)
        self.expect(value, what)

    def entries(self, eight):
        """The entries of a section: for 8.x each is a reader over its inflated block."""
        count = self.int()
        for _ in range(max(count, 0)):
            if eight:
                sub = Reader(self.zlib())
                yield sub
                sub.finished = True
            else:
                yield self


class Media:
    def __init__(self):
        self.items = []        # (kind, name, bytes, extra)
        self.facts = {}        # fact name -> set of values seen

    def add(self, kind, name, data, **extra):
        self.items.append((kind, name, data, extra))

    def fact(self, name, value):
        self.facts.setdefault(name, set()).add(value)


def image_slot(r, m, kind, name, **extra):
    marker = r.int()
    m.fact("slot marker", marker)
    if marker != -1:
        m.add(kind, name, r.zlib(), **extra)


def pixel_frame(e, m, kind, name, **extra):
    """8.x: a width, a height and, when neither is 0, the raw pixel blob."""
    w, h = e.int(), e.int()
    if w != 0 and h != 0:
        px = e.bytes()
        m.fact("frame blob is w*h*4", len(px) == w * h * 4)
        m.add(kind, name, px, w=w, h=h, **extra)


def present_entries(r, version, section):
    """The present entries of a section with their names, as (reader, name): for 8.x the
    reader is over the entry's inflated block."""
    eight = version >= 800
    r.expect(800 if eight else 400, section + " version")
    for e in r.entries(eight):
        if e.bool():
            yield e, e.string()


def loading_images(r, version, m, slot=image_slot):
    """The loading bar's mode, its two images when it is 2, and the loading image."""
    m.fact("loading bar offset", r.pos)
    bar = r.int()
    m.fact("loading bar %d" % version, bar)
    if bar == 2:
        slot(r, m, "bar", "back")
        slot(r, m, "bar", "front")
    if r.bool():
        slot(r, m, "loading", "loading")


def flagged_block(r, m, kind, name):
    """8.x: a flag, then the zlib block when it is set."""
    if r.bool():
        m.add(kind, name, r.zlib())


def icon_block(r, m):
    icon = r.bytes()
    m.fact("icon starts 00000100", icon[:4] == b"\0\0\1\0")
    m.add("icon", "icon", icon)


def settings_5(r, version, m):
    r.expect(version, "settings version")
    r.skip(13 * 4)
    r.bool()
    for _ in range(4):
        r.bool()
    r.skip((3 if version in (500, 510) else 4) * 4)
    loading_images(r, version, m)
    if version in (510, 530):
        r.bool()
        alpha = r.int()
        m.fact("alpha range ok", 0 <= alpha <= 255)
        r.bool()
    icon_block(r, m)
    r.skip(16)
    r.string()
    r.int()
    r.skip(8)
    r.string()
    if version == 530:
        for _ in range(max(r.int(), 0)):
            r.string()
            r.string()


def settings_6(r, version, m):
    r.expect(600 if version == 600 else 702, "settings version")
    r.skip(12 * 4)
    r.bool()
    r.int()
    for _ in range(4 if version == 600 else 6):
        r.bool()
    r.int()
    r.bool()
    loading_images(r, version, m)
    r.bool()
    r.int()
    r.bool()
    icon_block(r, m)
    r.skip(16)
    r.string()
    if version == 600:
        r.int()
    else:
        r.string()
    r.skip(8)
    r.string()
    for _ in range(max(r.int(), 0)):
        r.string()
        r.string()
    if version == 600:
        for _ in range(max(r.int(), 0)):
            r.string()
        r.int()
        r.bool()
        r.bool()
    else:
        r.skip(16)
        for _ in range(4):
            r.string()


def settings_8(r, version, m):
    settings_version = r.int()
    m.fact("settings version %d" % version, settings_version)
    s = Reader(r.zlib())
    s.skip(12 * 4)
    s.bool()
    s.int()
    s.bool()
    for _ in range(6):
        s.bool()
    s.int()
    s.bool()
    loading_images(s, version, m, flagged_block)
    s.bool()
    s.int()
    s.bool()
    icon_block(s, m)
    s.skip(16)
    s.string()
    s.string()
    s.skip(8)
    s.string()
    s.skip(16)
    for _ in range(4):
        s.string()
    s.skip(8)
    m.fact("settings block ends at its end", s.pos == len(s.data))
    # Triggers
    r.expect(800, "triggers version")
    for t in r.entries(True):
        if t.bool():
            t.expect(800, "trigger version")
            t.string()
            t.string()
            t.int()
            t.string()
        m.fact("trigger block ends at its end", t.pos == len(t.data))
    r.skip(8)
    r.expect(800, "constants version")
    for _ in range(max(r.int(), 0)):
        r.string()
        r.string()
    r.skip(8)


def sounds(r, version, m):
    eight = version >= 800
    for e, name in present_entries(r, version, "sounds"):
        if version < 600:
            e.expect(440, "sound version")
            kind = e.int()
            m.fact("5.x sound kind", kind)
            ext = e.string()
            if kind != -1:
                m.add("sound", name, e.zlib(), ext=ext)
            e.skip(8)
            e.bool()
        else:
            if eight:
                e.head_8(800, "sound version")
            else:
                e.expect(600, "sound version")
            e.int()
            ext = e.string()
            stored = e.string()
            if e.bool():
                data = e.bytes() if eight else e.zlib()
                m.add("sound", name, data, ext=ext, stored=stored)
            e.int()
            e.skip(16)
            e.bool()
        if eight:
            m.fact("sound block ends at its end", e.pos == len(e.data))


def sprites(r, version, m):
    for e, name in present_entries(r, version, "sprites"):
        if version >= 800:
            e.head_8(800, "sprite version")
            e.int()
            e.int()
            for i in range(max(e.int(), 0)):
                e.expect(800, "frame version")
                pixel_frame(e, m, "sprite", name, index=i)
            e.fields("iibi")  # mask shape, alpha tolerance, separate masks, bbox mode
            e.skip(16)
            m.fact("sprite block ends at its end", e.pos == len(e.data))
            continue
        start = e.pos
        e.expect(400 if version < 600 else 542, "sprite version")
        w, h = e.int(), e.int()
        e.skip(16)
        transparent = e.bool()
        # 400: bbox mode, precise, video memory, load only on use; 542: smooth, preload,
        # bbox mode, precise. Then the origin.
        e.fields("ibib" if version < 600 else "bbib")
        e.skip(8)
        if version >= 600:
            m.fact("56 bytes from 542 to M", e.pos - start == 56)
        for i in range(max(e.int(), 0)):
            image_slot(e, m, "sprite", name, index=i, w=w, h=h, transparent=transparent)


def backgrounds(r, version, m):
    for e, name in present_entries(r, version, "backgrounds"):
        if version >= 800:
            e.head_8(710, "background version")
            e.bool()
            e.skip(24)
            e.expect(800, "background image version")
            pixel_frame(e, m, "background", name)
            m.fact("background block ends at its end", e.pos == len(e.data))
            continue
        start = e.pos
        e.expect(400 if version < 600 else 543, "background version")
        w, h = e.int(), e.int()
        transparent = e.bool()
        if version < 600:
            e.fields("ib")  # video memory, load only on use
        else:
            e.fields("bbb")  # smooth edges, preload, tile set
            e.skip(24)
            m.fact("52 bytes from 543 to has image", e.pos - start == 52)
        if e.bool():
            image_slot(e, m, "background", name, w=w, h=h, transparent=transparent)


def walk(data):
    """Walks one project; returns (version, Media). Raises Damaged where it fails."""
    m = Media()
    r = Reader(data)
    if r.int() != SIGNATURE:
        raise Damaged("no signature")
    version = r.int()
    if version not in VERSIONS:
        raise Damaged("version %d" % version)
    if version == 701:
        data, g = decode_701(data)
        r = Reader(data, g)
        m.fact("701 N1+N2", (g - 20) // 4)
    elif version < 600:
        r.expect(0, "reserved")
    r.int()  # game id
    r.skip(16)
    m.fact("settings start", r.pos if version != 701 else "G+20 ok" if r.pos == g + 20 else r.pos)
    if version < 600:
        settings_5(r, version, m)
    elif version < 800:
        settings_6(r, version, m)
    else:
        settings_8(r, version, m)
    sounds(r, version, m)
    sprites(r, version, m)
    backgrounds(r, version, m)
    paths = r.int()
    if paths != (800 if version >= 800 else 420):
        raise Damaged("paths section version %d at %d" % (paths, r.pos - 4))
    return version, m
