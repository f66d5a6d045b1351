"""The program's interface texts, read from its UTF-8 resource files (src/res):
string-table entries by id name, dialog captions and control texts, menu items,
per interface language ("en", "ko"). Scenarios take the texts they look for
from here instead of keeping copies; expected results stay literals in them."""
import functools
import os
import re
from pathlib import Path

RES_DIR = Path(os.environ.get("DEVOVIZA_RES_DIR") or Path(__file__).resolve().parents[2] / "src" / "res")
_LANGUAGES = {"LANG_ENGLISH": "en", "LANG_KOREAN": "ko"}
_QUOTED = re.compile(r'"((?:[^"\\]|\\.|"")*)"')
_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "0": "\0"}


def _unquote(body):
    return re.sub(r'\\(.)|""', lambda m: _ESCAPES.get(m.group(1), m.group(1)) if m.group(1) else '"', body)


def _lines(name):
    """The file's lines without comments, with control statements continued on the next line joined."""
    out = []
    for raw in (RES_DIR / name).read_text(encoding="utf-8-sig").splitlines():
        line = raw.strip()
        if not line or line.startswith("//"):
            continue
        if out and out[-1].endswith(","):
            out[-1] += " " + line
        else:
            out.append(line)
    return out


@functools.lru_cache(maxsize=None)
def _tables():
    strings, dialogs, menus = {}, {}, {}
    state = {"lang": None}

    def read(name):
        lines = _lines(name)
        i = 0
        while i < len(lines):
            line = lines[i]
            words = line.split()
            if line.startswith('#include "') and line.endswith('.rc"'):
                read(line[len('#include "'):-1])
            elif words[0] == "LANGUAGE":
                state["lang"] = _LANGUAGES.get(words[1].rstrip(","))
            elif words[0] == "STRINGTABLE":
                i += 2  # BEGIN
                while lines[i] != "END":
                    ident, rest = lines[i].split(None, 1)
                    strings[(state["lang"], ident.rstrip(","))] = _unquote(_QUOTED.search(rest).group(1))
                    i += 1
            elif len(words) > 1 and words[1] in ("DIALOG", "DIALOGEX"):
                caption, controls = None, []
                i += 1
                while lines[i] != "BEGIN":
                    if lines[i].startswith("CAPTION"):
                        caption = _unquote(_QUOTED.search(lines[i]).group(1))
                    i += 1
                i += 1
                while lines[i] != "END":
                    m = re.match(r'^\w+\s+"((?:[^"\\]|\\.|"")*)"\s*,\s*(\w+)', lines[i])
                    if m:
                        controls.append((m.group(2), _unquote(m.group(1))))
                    i += 1
                dialogs[(state["lang"], words[0])] = {"caption": caption, "controls": controls}
            elif len(words) > 1 and words[1] == "MENU":
                # The first pop-up's items; a nested pop-up is one item there,
                # and its own items are kept under (lang, menu, its text).
                items = []
                nested = None
                i += 1
                depth = 0
                while True:
                    line = lines[i]
                    if line == "BEGIN":
                        depth += 1
                    elif line == "END":
                        depth -= 1
                        if depth == 0:
                            break
                    elif line.startswith("POPUP") and depth == 2:
                        nested = _unquote(_QUOTED.search(line).group(1))
                        items.append(nested)
                        menus[(state["lang"], words[0], nested)] = []
                    elif line.startswith("MENUITEM"):
                        text = None if line.startswith("MENUITEM SEPARATOR") else _unquote(_QUOTED.search(line).group(1))
                        (items if depth == 2 else menus[(state["lang"], words[0], nested)]).append(text)
                    i += 1
                menus[(state["lang"], words[0])] = items
            i += 1

    read("app.rc")
    return strings, dialogs, menus


def string(lang, ident):
    """A string-table entry, e.g. string("en", "IDS_ASK_EXIT")."""
    return _tables()[0][(lang, ident)]


def dialog_caption(lang, ident):
    """The caption of a dialog template, e.g. dialog_caption("ko", "IDD_PAGE_CONNECT")."""
    return _tables()[1][(lang, ident)]["caption"]


def dialog_controls(lang, ident):
    """(id name, text) of the dialog's controls that have a text, in template order."""
    return list(_tables()[1][(lang, ident)]["controls"])


def menu(lang, ident, popup=None):
    """The items of a menu's first pop-up in order, or of the pop-up named
    popup inside it; None for a separator."""
    return list(_tables()[2][(lang, ident) if popup is None else (lang, ident, popup)])


def popups(lang, ident):
    """The texts of the nested pop-ups in a menu's first pop-up, in order."""
    return [key[2] for key in _tables()[2] if len(key) == 3 and key[:2] == (lang, ident)]
