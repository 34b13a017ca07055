"""Independent reading of the project layouts 500-810, used by scripts/corpus-check.

It walks a project from the header to its last byte: it collects every medium up to the
backgrounds, so that the layouts the extractor follows can be checked against real files
without the extractor itself, and reads the game settings and every section after the
backgrounds as named fields (docs/project-format.md describes them), so that the layouts
the project's later reading will follow are proven on the same files: a walk is right when
it ends exactly at the file's last byte with every 8.x block read exactly to its end.
summary() gives a project's content without what depends on the version that saved it.
"""

import struct
import zlib

SIGNATURE = 1234321
VERSIONS = (500, 510, 530, 600, 701, 800, 810)

# Section and entry versions after the backgrounds. Every 8.x section is SECTION_8; its
# entries keep the versions named here unless an _8 constant says otherwise.
SECTION_8 = 800
PATHS = 420
PATH = 530
SCRIPTS = 400
SCRIPT = 400
SCRIPT_8 = 800
DATA_FILES = 440          # 5.x, where later versions have the fonts
DATA_FILE = 440
FONTS = 540
FONT = 540
FONT_8 = 800
TIMELINES = 500
TIMELINE = 500
OBJECTS = 400
OBJECT = 430
ACTIONS = 400
ACTION = 440
ROOMS = 420
ROOM_500 = 500            # 5.0 and 5.1
ROOM_520 = 520            # 5.3
ROOM = 541                # 6.x to 8.x
INCLUDES = 620            # 7.0
EXTENSION_PACKAGES = 700  # 7.0 and 8.x
GAME_INFO_5 = 430
GAME_INFO = 600
GAME_INFO_8 = 800
LIBRARY_CODE = 500
ROOM_ORDER_5 = 500
ROOM_ORDER = 540
ROOM_ORDER_7 = 700

# Counts the files do not store.
SETTINGS_5_DISPLAY = 13   # 5.x display options
ROOM_5_EDITOR_OTHER = 11  # 5.x room editor ints after show_views
ROOTS_5_6 = 11            # resource tree roots up to 6.x
ROOTS_7 = 12              # from 7.0: the extension packages' root added
TREE_EXTENSION_PACKAGES = 13


class Damaged(Exception):
    """The file does not follow the layout at some offset."""


class NotEstablished(Damaged):
    """The file holds a structure that no corpus file holds, whose layout is not known."""

    def __init__(self, what):
        Damaged.__init__(self, "%s: no corpus file holds one, its layout is not established"
                         % what)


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
            raise Damaged("%d bytes missing: %d needed at %d, %d left"
                          % (self.pos + n - len(self.data), n, self.pos,
                             len(self.data) - self.pos))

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

    def double(self):
        self.need(8)
        v = struct.unpack_from("<d", self.data, self.pos)[0]
        self.pos += 8
        return v

    def record(self, layout):
        """Named fields in order, as a dict: `layout` is "name:kind ..." with the kinds
        i int, b bool, d double, t time (a double), s string, B blob, z zlib block."""
        readers = {"i": self.int, "b": self.bool, "d": self.double, "t": self.double,
                   "s": self.string, "B": self.bytes, "z": self.zlib}
        out = {}
        for field in layout.split():
            name, kind = field.split(":")
            out[name] = readers[kind]()
        return out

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
        self.names = {}        # section -> {index: name} of sounds, sprites, backgrounds
        self.settings = {}     # the game settings (8.x: with triggers and constants)
        self.project = {}      # the sections after the backgrounds, by name
        self.blocks = 0        # 8.x blocks after the backgrounds
        self.unfinished = []   # (section, index, bytes left) of blocks not read to their end
        self.left = None       # bytes after the last section (negative: missing)

    def add(self, kind, name, data, **extra):
        self.items.append((kind, name, data, extra))

    def fact(self, name, value):
        self.facts.setdefault(name, set()).add(value)

    def block_read(self, section, index, reader):
        """Notes an 8.x block whose fields did not end at its last byte."""
        self.blocks += 1
        if reader.pos != len(reader.data):
            self.unfinished.append((section, index, len(reader.data) - reader.pos))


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


def present_entries(r, version, section, m):
    """The present entries of a section with their names, as (reader, name): for 8.x the
    reader is over the entry's inflated block, which must be read to its end."""
    eight = version >= 800
    r.expect(800 if eight else 400, section + " version")
    for index, e in enumerate(r.entries(eight)):
        if e.bool():
            name = e.string()
            m.names.setdefault(section, {})[index] = name
            yield e, name
        if eight:
            m.block_read(section, index, e)


def loading_images(r, version, m, slot=image_slot):
    """The loading bar's mode, its two images when it is 2, and the loading image; returns
    the mode and whether the project shows its own loading image."""
    m.fact("loading bar offset", r.pos)
    bar = r.int()
    m.fact("loading bar %d" % version, bar)
    if bar == 2:
        slot(r, m, "bar", "back")
        slot(r, m, "bar", "front")
    own = r.bool()
    if own:
        slot(r, m, "loading", "loading")
    return {"loading_bar": bar, "own_loading_image": own}


def flagged_block(r, m, kind, name):
    """8.x: a flag, then the zlib block when it is set."""
    if r.bool():
        m.add(kind, name, r.zlib())


def icon_block(r, m):
    icon = r.bytes()
    m.fact("icon starts 00000100", icon[:4] == b"\0\0\1\0")
    m.add("icon", "icon", icon)


# The display options of 6.x to 8.x, in the order of the settings form's graphics page.
DISPLAY = ("full_screen:b interpolate:b no_border:b show_cursor:b scaling:i resizable:b "
           "on_top:b outside_colour:i set_resolution:b colour_depth:i resolution:i "
           "frequency:i")
KEYS = "key_f4:b key_f1:b key_esc:b key_f5:b"
KEYS_7 = KEYS + " key_f9:b close_as_esc:b"
LOADING_LOOK = "loading_transparent:b loading_alpha:i loading_scale_bar:b"
ERRORS = "display_errors:b write_errors:b abort_on_error:b uninitialised:i"
VERSION_INFO = ("major:i minor:i release:i build:i company:s product:s copyright:s "
                "description:s")


def constants(r):
    return [r.record("name:s value:s") for _ in range(r.int())]


def settings_5(r, version, m):
    r.expect(version, "settings version")
    g = {"display": [r.int() for _ in range(SETTINGS_5_DISPLAY)]}
    g.update(r.record("hide_buttons:b " + KEYS))
    g["other"] = [r.int() for _ in range(3 if version in (500, 510) else 4)]
    g.update(loading_images(r, version, m))
    if version in (510, 530):
        g.update(r.record(LOADING_LOOK))
        m.fact("alpha range ok", 0 <= g["loading_alpha"] <= 255)
    icon_block(r, m)
    g.update(r.record(ERRORS + " author:s game_version:i changed:t information:s"))
    if version == 530:
        g["constants"] = constants(r)
    return g


def settings_6(r, version, m):
    r.expect(600 if version == 600 else 702, "settings version")
    g = r.record(DISPLAY + " hide_buttons:b vsync:i " + (KEYS if version == 600 else KEYS_7) +
                 " priority:i freeze:b")
    g.update(loading_images(r, version, m))
    g.update(r.record(LOADING_LOOK))
    icon_block(r, m)
    g.update(r.record(ERRORS + " author:s " +
                      ("game_version:i " if version == 600 else "game_version:s ") +
                      "changed:t information:s"))
    g["constants"] = constants(r)
    if version == 600:
        g["include_files"] = [r.string() for _ in range(r.int())]
        g.update(r.record("include_folder:i include_overwrite:b include_remove:b"))
    else:
        g.update(r.record(VERSION_INFO))
    return g


def settings_8(r, version, m):
    settings_version = r.int()
    m.fact("settings version %d" % version, settings_version)
    s = Reader(r.zlib())
    g = s.record(DISPLAY + " hide_buttons:b vsync:i disable_screensaver:b " + KEYS_7 +
                 " priority:i freeze:b")
    g.update(loading_images(s, version, m, flagged_block))
    g.update(s.record(LOADING_LOOK))
    icon_block(s, m)
    g.update(s.record(ERRORS + " author:s game_version:s changed:t information:s " +
                      VERSION_INFO + " info_changed:t"))
    m.fact("settings block ends at its end", s.pos == len(s.data))
    m.block_read("settings", 0, s)
    r.expect(800, "triggers version")
    g["triggers"] = []
    for index, t in enumerate(r.entries(True)):
        trigger = None
        if t.bool():
            t.expect(800, "trigger version")
            trigger = t.record("name:s condition:s moment:i constant:s")
        g["triggers"].append(trigger)
        m.fact("trigger block ends at its end", t.pos == len(t.data))
        m.block_read("triggers", index, t)
    g["triggers_changed"] = r.double()
    r.expect(800, "constants version")
    g["constants"] = constants(r)
    g["constants_changed"] = r.double()
    return g


def sounds(r, version, m):
    eight = version >= 800
    for e, name in present_entries(r, version, "sounds", m):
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
    for e, name in present_entries(r, version, "sprites", m):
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
    for e, name in present_entries(r, version, "backgrounds", m):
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


def walk(data, whole=True):
    """Walks one project; returns (version, Media). Raises Damaged where it fails. With
    whole=False it stops at the end of the backgrounds, where the media end, once the
    next int is the paths section's version."""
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
        m.settings = settings_5(r, version, m)
    elif version < 800:
        m.settings = settings_6(r, version, m)
    else:
        m.settings = settings_8(r, version, m)
    sounds(r, version, m)
    sprites(r, version, m)
    backgrounds(r, version, m)
    if not whole:
        paths = r.int()
        if paths != (SECTION_8 if version >= 800 else PATHS):
            raise Damaged("paths section version %d at %d" % (paths, r.pos - 4))
        return version, m
    m.project = rest_of_project(r, m, version)
    m.left = len(r.data) - r.pos
    return version, m


# ---------------------------------------------------------------------------------------
# The sections after the backgrounds, read to the end of the file as named fields.

def entry_section(r, m, version, title, version_7, version_8, read_entry):
    """A section of entries: its version, a count, then the entries (8.x: each in its own
    zlib block, opened by the time of its last change after the name). Every entry is a
    dict of named fields, None for a deleted slot; each 8.x block must be read to its end."""
    eight = version >= 800
    r.expect(version_8 if eight else version_7, title + " section version")
    out = []
    for index in range(r.int()):
        e = Reader(r.zlib()) if eight else r
        entry = None
        if e.bool():
            entry = {"name": e.string()}
            if eight:
                entry["changed"] = e.double()
            entry.update(read_entry(e, version))
        if eight:
            m.block_read(title, index, e)
        out.append(entry)
    return out


def action_list(r):
    """The actions of an event or a moment."""
    r.expect(ACTIONS, "action list version")
    actions = []
    for _ in range(r.int()):
        r.expect(ACTION, "action version")
        a = r.record("library:i action:i kind:i may_be_relative:b question:b "
                     "applies_to_shown:b execution:i function:s code:s argument_count:i")
        slots = r.int()
        a["argument_kinds"] = [r.int() for _ in range(slots)]
        a.update(r.record("applies_to:i relative:b"))
        slots = r.int()
        a["arguments"] = [r.string() for _ in range(slots)]
        a["not"] = r.bool()
        actions.append(a)
    return actions


def path_entry(e, version):
    e.expect(PATH, "path version")
    p = e.record("connection:i closed:b precision:i room:i snap_x:i snap_y:i")
    p["points"] = [e.record("x:d y:d speed:d") for _ in range(e.int())]
    return p


def script_entry(e, version):
    e.expect(SCRIPT_8 if version >= 800 else SCRIPT, "script version")
    return e.record("code:s")


def font_entry(e, version):
    e.expect(FONT_8 if version >= 800 else FONT, "font version")
    return e.record("font:s size:i bold:b italic:b first:i last:i")


def timeline_entry(e, version):
    e.expect(TIMELINE, "time line version")
    # Each moment: its step and an action list, alike in every version (confirmed in 8.0).
    return {"moments": [{"position": e.int(), "actions": action_list(e)}
                        for _ in range(e.int())]}


def object_entry(e, version):
    e.expect(OBJECT, "object version")
    o = e.record("sprite:i solid:b visible:b depth:i persistent:b parent:i mask:i")
    last_type = e.int()
    events = []
    for event_type in range(last_type + 1):
        while True:
            number = e.int()
            if number == -1:
                break
            events.append({"type": event_type, "number": number, "actions": action_list(e)})
    o["events"] = events
    return o


def room_entry(e, version):
    """Rooms of 6.x to 8.x (entry version 541)."""
    e.expect(ROOM, "room version")
    room = e.record("caption:s width:i height:i snap_x:i snap_y:i isometric:b speed:i "
                    "persistent:b colour:i draw_colour:b creation_code:s")
    room["backgrounds"] = [e.record("visible:b foreground:b background:i x:i y:i tile_h:b "
                                    "tile_v:b hspeed:i vspeed:i stretch:b")
                           for _ in range(e.int())]
    room["views_enabled"] = e.bool()
    room["views"] = [e.record("visible:b x:i y:i w:i h:i port_x:i port_y:i port_w:i port_h:i "
                              "hborder:i vborder:i hspeed:i vspeed:i follow:i")
                     for _ in range(e.int())]
    room_contents(e, room)
    room["editor"] = e.record("remember:b width:i height:i show_grid:b show_objects:b "
                              "show_tiles:b show_backgrounds:b show_foregrounds:b "
                              "show_views:b delete_underlying_objects:b "
                              "delete_underlying_tiles:b tab:i scroll_x:i scroll_y:i")
    return room


def room_entry_5(e, version):
    """Rooms of 5.x: entry version 500 (5.0, 5.1) or 520 (5.3), which adds the isometric
    grid and the backgrounds' stretch; views without a port size; a longer editor state."""
    room_version = e.int()
    if room_version not in (ROOM_500, ROOM_520):
        raise Damaged("room version %d at %d" % (room_version, e.pos - 4))
    later = room_version == ROOM_520
    room = e.record("caption:s width:i height:i snap_x:i snap_y:i " +
                    ("isometric:b " if later else "") +
                    "speed:i persistent:b colour:i draw_colour:b creation_code:s")
    room["backgrounds"] = [e.record("visible:b foreground:b background:i x:i y:i tile_h:b "
                                    "tile_v:b hspeed:i vspeed:i" + (" stretch:b" if later else ""))
                           for _ in range(e.int())]
    room["views_enabled"] = e.bool()
    room["views"] = [e.record("visible:b x:i y:i w:i h:i port_x:i port_y:i "
                              "hborder:i vborder:i hspeed:i vspeed:i follow:i")
                     for _ in range(e.int())]
    room_contents(e, room)
    if room["tiles"] and not later:
        raise NotEstablished("a room tile of 5.0 or 5.1")
    room["editor"] = e.record("remember:b width:i height:i show_grid:b show_objects:b "
                              "show_tiles:b show_backgrounds:b show_foregrounds:b "
                              "show_views:b")
    room["editor"]["other"] = [e.int() for _ in range(ROOM_5_EDITOR_OTHER)]
    return room


def room_contents(e, room):
    room["instances"] = [e.record("x:i y:i object:i id:i creation_code:s locked:b")
                         for _ in range(e.int())]
    room["tiles"] = [e.record("x:i y:i background:i tile_x:i tile_y:i w:i h:i depth:i id:i "
                              "locked:b")
                     for _ in range(e.int())]


def include_entry(e, version):
    raise NotEstablished("an include file")


def data_file_entry(e, version):
    if version < 530:
        raise NotEstablished("a data file of 5.0 or 5.1")
    e.expect(DATA_FILE, "data file version")
    d = e.record("file_name:s stored:b")
    d["content"] = e.zlib() if d["stored"] else None
    d.update(e.record("export:i flag_1:b flag_2:b flag_3:b"))
    return d


def game_information_5(r, m, version):
    r.expect(GAME_INFO_5, "game information version")
    return r.record("colour:i separate_window:b text:s")


GAME_INFO_WINDOW = ("colour:i separate_window:b caption:s left:i top:i width:i height:i "
                    "show_border:b resizable:b on_top:b freeze:b")


def game_information_6(r, m, version):
    r.expect(GAME_INFO, "game information version")
    return r.record(GAME_INFO_WINDOW + " text:s")


def game_information_8(r, m, version):
    r.expect(GAME_INFO_8, "game information version")
    g = Reader(r.zlib())
    info = g.record(GAME_INFO_WINDOW + " changed:t text:s")
    m.block_read("game information", 0, g)
    return info


def strings_section(r, expected, title):
    r.expect(expected, title + " version")
    return [r.string() for _ in range(r.int())]


def tree_node(r):
    node = r.record("status:i kind:i index:i name:s")
    node["children"] = [tree_node(r) for _ in range(r.int())]
    return node


def rest_of_project(r, m, version):
    """Everything after the backgrounds, to the end of the file, as a dict of sections."""
    p = {}
    p["paths"] = entry_section(r, m, version, "paths", PATHS, SECTION_8, path_entry)
    p["scripts"] = entry_section(r, m, version, "scripts", SCRIPTS, SECTION_8, script_entry)
    if version < 600:
        p["data_files"] = entry_section(r, m, version, "data files", DATA_FILES, 0,
                                        data_file_entry)
    else:
        p["fonts"] = entry_section(r, m, version, "fonts", FONTS, SECTION_8, font_entry)
    p["timelines"] = entry_section(r, m, version, "time lines", TIMELINES, SECTION_8,
                                   timeline_entry)
    p["objects"] = entry_section(r, m, version, "objects", OBJECTS, SECTION_8, object_entry)
    p["rooms"] = entry_section(r, m, version, "rooms", ROOMS, SECTION_8,
                               room_entry_5 if version < 600 else room_entry)
    p.update(r.record("last_instance_id:i last_tile_id:i"))
    if version >= 700:
        p["include_files"] = entry_section(r, m, version, "include files", INCLUDES, SECTION_8,
                                           include_entry)
        p["extension_packages"] = strings_section(r, EXTENSION_PACKAGES, "extension packages")
    p["game_information"] = (game_information_5 if version < 600 else
                             game_information_6 if version < 800 else
                             game_information_8)(r, m, version)
    p["library_creation_code"] = strings_section(r, LIBRARY_CODE, "library creation code")
    r.expect(ROOM_ORDER_7 if version >= 700 else ROOM_ORDER if version >= 600 else ROOM_ORDER_5,
             "room order version")
    p["room_order"] = [r.int() for _ in range(r.int())]
    roots = ROOTS_7 if version >= 700 else ROOTS_5_6
    p["resource_tree"] = [tree_node(r) for _ in range(roots)]
    if version == 600 and r.pos < len(r.data):
        # Some 6.x files close the tree with the extension packages' root as 7.0 does;
        # nothing before it says whether it is there.
        root = tree_node(r)
        if root["kind"] != TREE_EXTENSION_PACKAGES or root["children"]:
            raise Damaged("a 12th root of kind %d in a 6.x tree" % root["kind"])
        p["resource_tree"].append(root)
    m.fact("tree roots", len(p["resource_tree"]))
    m.fact("tree resources named as their entries", tree_names_agree(p, m))
    return p


# The resource tree's kinds of node, by the section whose entries they index (9 is the
# data files' in 5.x, the fonts' later).
TREE_KINDS = {1: "objects", 2: "sprites", 3: "sounds", 4: "rooms", 6: "backgrounds",
              7: "scripts", 8: "paths", 9: "fonts", 12: "timelines"}


def tree_names_agree(p, m):
    """Whether every resource in the tree (status 3) names the entry at its index in its
    section: a check that each section was read entry by entry, deleted slots included."""
    def names(section):
        if section in m.names:
            return m.names[section]
        if section == "fonts" and "fonts" not in p:
            section = "data_files"
        return {i: e["name"] for i, e in enumerate(p.get(section, [])) if e}

    def agree(node):
        if node["status"] == 3 and node["kind"] in TREE_KINDS:
            if names(TREE_KINDS[node["kind"]]).get(node["index"]) != node["name"]:
                return False
        return all(agree(child) for child in node["children"])
    return all(agree(root) for root in p["resource_tree"])


# ---------------------------------------------------------------------------------------
# Events as a user knows them. An object's events are stored by type (the position in the
# object's event lists) and number; docs/project-format.md gives the corpus evidence.

EVENT_TYPES = {0: "Create", 1: "Destroy", 2: "Alarm", 3: "Step", 4: "Collision",
               5: "Keyboard", 6: "Mouse", 7: "Other", 8: "Draw", 9: "Key press",
               10: "Key release", 11: "Trigger"}
STEP_EVENTS = {0: "Step", 1: "Begin step", 2: "End step"}
MOUSE_EVENTS = {0: "Left button", 1: "Right button", 2: "Middle button", 3: "No button",
                4: "Left pressed", 5: "Right pressed", 6: "Middle pressed",
                7: "Left released", 8: "Right released", 9: "Middle released",
                10: "Mouse enter", 11: "Mouse leave",
                16: "Joystick 1 left", 17: "Joystick 1 right", 18: "Joystick 1 up",
                19: "Joystick 1 down", 31: "Joystick 2 left", 32: "Joystick 2 right",
                33: "Joystick 2 up", 34: "Joystick 2 down",
                50: "Global left button", 51: "Global right button",
                52: "Global middle button", 53: "Global left pressed",
                54: "Global right pressed", 55: "Global middle pressed",
                56: "Global left released", 57: "Global right released",
                58: "Global middle released", 60: "Mouse wheel up", 61: "Mouse wheel down"}
OTHER_EVENTS = {0: "Outside room", 1: "Intersect boundary", 2: "Game start", 3: "Game end",
                4: "Room start", 5: "Room end", 6: "No more lives", 7: "Animation end",
                8: "End of path", 9: "No more health"}
KEY_NAMES = {0: "<no key>", 1: "<any key>", 8: "Backspace", 9: "Tab", 13: "Enter",
             16: "Shift", 17: "Ctrl", 18: "Alt", 19: "Pause", 27: "Escape", 32: "Space",
             33: "Page up", 34: "Page down", 35: "End", 36: "Home", 37: "Left", 38: "Up",
             39: "Right", 40: "Down", 45: "Insert", 46: "Delete",
             107: "Keypad +", 109: "Keypad -", 106: "Keypad *", 111: "Keypad /",
             110: "Keypad ."}


def key_name(code):
    """Key events are numbered by the keyboard's virtual key code."""
    if code in KEY_NAMES:
        return KEY_NAMES[code]
    if 48 <= code <= 57 or 65 <= code <= 90:
        return chr(code)
    if 96 <= code <= 105:
        return "Keypad %d" % (code - 96)
    if 112 <= code <= 123:
        return "F%d" % (code - 111)
    return "key %d" % code


def event_name(event_type, number, object_name=lambda i: i):
    """The name a user knows an event by, e.g. "Alarm 1", "Key press Space",
    "Collision with wall"; object_name turns a collision's object index into a name."""
    kind = EVENT_TYPES.get(event_type, "Event type %d" % event_type)
    if event_type in (0, 1, 8):
        return kind if number == 0 else "%s %d" % (kind, number)
    if event_type == 3:
        return STEP_EVENTS.get(number, "Step %d" % number)
    if event_type == 4:
        other = object_name(number)
        return "Collision with %s" % (other.decode("latin-1") if isinstance(other, bytes)
                                      else other)
    if event_type in (5, 9, 10):
        return "%s %s" % (kind, key_name(number))
    if event_type == 6:
        return MOUSE_EVENTS.get(number, "Mouse %d" % number)
    if event_type == 7:
        if 10 <= number <= 25:
            return "User defined %d" % (number - 10)
        if 30 <= number <= 37:
            return "Outside view %d" % (number - 30)
        if 40 <= number <= 47:
            return "Intersect boundary view %d" % (number - 40)
        return OTHER_EVENTS.get(number, "Other %d" % number)
    return "%s %d" % (kind, number)


# ---------------------------------------------------------------------------------------
# A project's content apart from the version that saved it.

ROOM_BACKGROUND_FIELDS = ("visible", "foreground", "background", "x", "y", "tile_h", "tile_v",
                          "hspeed", "vspeed", "stretch")
VIEW_FIELDS = ("visible", "x", "y", "w", "h", "port_x", "port_y", "port_w", "port_h",
               "hborder", "vborder", "hspeed", "vspeed", "follow")


def every(fields, names):
    """The named fields, None for those the version that saved the project lacks."""
    return {k: fields.get(k) for k in names}


def summary(m):
    """The content of a walked project (the Media of walk()) in terms every version shares:
    resources by name rather than by index (the slots of deleted resources differ between
    saves), without the times of last change and the editor's state. A field or section
    the saving version lacks is None (5.x: no fonts, no views' port size, 5.0: no
    backgrounds' stretch). Two saves of one project compare equal where their content is."""
    p = m.project
    names = dict(m.names)
    for section in ("paths", "scripts", "fonts", "timelines", "objects", "rooms"):
        names[section] = {i: e["name"] for i, e in enumerate(p.get(section, [])) if e}
    sprite = lambda i: names.get("sprites", {}).get(i, i)
    background = lambda i: names.get("backgrounds", {}).get(i, i)
    thing = lambda i: names["objects"].get(i, i)

    def actions(items):
        return [{"library": a["library"], "action": a["action"], "kind": a["kind"],
                 "execution": a["execution"], "function": a["function"], "code": a["code"],
                 "question": a["question"], "applies_to": thing(a["applies_to"]),
                 "relative": a["relative"], "not": a["not"],
                 "arguments": a["arguments"][:a["argument_count"]]} for a in items]

    out = {"scripts": {e["name"]: e["code"] for e in p["scripts"] if e}}
    out["objects"] = {
        e["name"]: {"sprite": sprite(e["sprite"]), "solid": e["solid"],
                    "visible": e["visible"], "depth": e["depth"],
                    "persistent": e["persistent"], "parent": thing(e["parent"]),
                    "mask": sprite(e["mask"]),
                    "events": [{"event": event_name(v["type"], v["number"], thing),
                                "actions": actions(v["actions"])} for v in e["events"]]}
        for e in p["objects"] if e}
    out["rooms"] = {
        e["name"]: {"caption": e["caption"], "width": e["width"], "height": e["height"],
                    "speed": e["speed"], "persistent": e["persistent"],
                    "colour": e["colour"], "draw_colour": e["draw_colour"],
                    "creation_code": e["creation_code"],
                    "backgrounds": [dict(every(b, ROOM_BACKGROUND_FIELDS),
                                         background=background(b["background"]))
                                    for b in e["backgrounds"]],
                    "views_enabled": e["views_enabled"],
                    "views": [dict(every(v, VIEW_FIELDS), follow=thing(v["follow"]))
                              for v in e["views"]],
                    "instances": [dict(i, object=thing(i["object"])) for i in e["instances"]],
                    "tiles": [dict(t, background=background(t["background"]))
                              for t in e["tiles"]]}
        for e in p["rooms"] if e}
    out["paths"] = {e["name"]: {k: v for k, v in e.items() if k not in ("name", "changed")}
                    for e in p["paths"] if e}
    out["fonts"] = None if "fonts" not in p else {
        e["name"]: {k: v for k, v in e.items() if k not in ("name", "changed")}
        for e in p["fonts"] if e}
    out["timelines"] = {e["name"]: e["moments"] for e in p["timelines"] if e}
    out["room_order"] = [names["rooms"].get(i, i) for i in p["room_order"]]
    out["game_information"] = p["game_information"]["text"]
    return out


def differences(a, b, where=""):
    """Where two summaries (or any nested dicts and lists) differ: a list of
    (path, value in a, value in b). A field that is None on one side (the saving version
    lacks it) is no difference; a resource present on one side only is."""
    if a is None or b is None:
        return []
    if isinstance(a, dict) and isinstance(b, dict):
        found = []
        for k in list(a) + [k for k in b if k not in a]:
            found += differences(a.get(k, "(none)"), b.get(k, "(none)"), "%s.%s" % (where, k))
        return found
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        found = []
        for n, (x, y) in enumerate(zip(a, b)):
            found += differences(x, y, "%s[%d]" % (where, n))
        return found
    return [] if a == b else [(where, a, b)]
