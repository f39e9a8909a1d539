#!/usr/bin/env python3
"""Generates data/sym_tables.inc, the constant tables of the `sym` and `emoji` modules.

The rows are authored in tools/sym.txt and tools/emoji.txt: a row is `name = CHARACTER` (a
single character) or `name:` followed by indented variant lines `modifiers = CHARACTER` (an
empty modifier text is the modifierless variant). A CHARACTER is a Unicode character name
(resolved through NamesList.txt), an emoji name as emoji-test.txt spells it (resolved to its
single code point, variation selector dropped), or U+XXXX. Every character is checked to be an
assigned code point, and the generated table names each one.

Needs Debian's unicode-data package (or the two files given with --names / --emoji). The
generated table is checked in; the build does not run this script.

    python3 tools/gen_sym_tables.py            # writes data/sym_tables.inc, prints counts
    python3 tools/gen_sym_tables.py --check    # fails when the checked-in table is stale
"""

import argparse
import os
import re
import sys

ERRORS = []
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load_names(path):
    names, by_name = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([0-9A-F]{4,6})\t(.*)$", line.rstrip("\n"))
            if not m:
                continue
            cp, name = int(m.group(1), 16), m.group(2)
            if name.startswith("<"):
                name = "<%04X>" % cp
            names[cp] = name
            by_name.setdefault(name, cp)
    return names, by_name


def load_emoji(path):
    by_name = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([0-9A-F ]+?)\s*;\s*(fully-qualified|minimally-qualified|unqualified|component)\s*#\s*\S+\s+E\d+\.\d+\s+(.*)$", line.rstrip("\n"))
            if not m:
                continue
            cps = [int(x, 16) for x in m.group(1).split() if x != "FE0F"]
            if len(cps) == 1:
                by_name.setdefault(m.group(3), cps[0])
    return by_name


def resolve(spec, names, by_name, emoji, where):
    spec = spec.strip()
    m = re.fullmatch(r"U\+([0-9A-Fa-f]{4,6})", spec)
    if m:
        cp = int(m.group(1), 16)
    elif spec in by_name:
        cp = by_name[spec]
    elif emoji is not None and spec in emoji:
        cp = emoji[spec]
    else:
        ERRORS.append("%s: unknown character %r" % (where, spec))
        return 0
    if cp not in names:
        ERRORS.append("%s: U+%04X is not an assigned character" % (where, cp))
    return cp


def parse(path, names, by_name, emoji):
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.lstrip().startswith("#"):
                continue
            # Character names never hold " # ", so a comment starts there.
            line = line.split(" # ", 1)[0].rstrip()
            if not line.strip():
                continue
            where = "%s:%d" % (os.path.basename(path), n)
            if line.startswith((" ", "\t")):
                if not rows or rows[-1][1] is not None:
                    sys.exit("%s: variant outside a list" % where)
                mods, _, spec = line.strip().partition("=")
                rows[-1][2].append((mods.strip(), resolve(spec, names, by_name, emoji, where)))
            elif line.endswith(":"):
                rows.append((line[:-1].strip(), None, []))
            else:
                name, _, spec = line.partition("=")
                rows.append((name.strip(), resolve(spec, names, by_name, emoji, where), None))
    for name, single, variants in rows:
        if single is None:
            if not variants:
                sys.exit("%s: row %s has no variants" % (path, name))
            seen = set()
            for mods, _ in variants:
                if mods in seen:
                    sys.exit("%s: row %s repeats the variant %r" % (path, name, mods))
                seen.add(mods)
    return rows


def stats(rows):
    singles = [r for r in rows if r[1] is not None]
    lists = [r for r in rows if r[1] is None]
    variants = [v for r in lists for v in r[2]]
    chars = [r[1] for r in singles] + [cp for _, cp in variants]
    mods = set(m for mods, _ in variants for m in mods.split(".") if m)
    return {
        "rows": len(rows),
        "distinct names": len(set(r[0] for r in rows)),
        "singles": len(singles),
        "lists": len(lists),
        "variants": len(variants),
        "characters": len(chars),
        "distinct characters": len(set(chars)),
        "lists without modifierless": sum(1 for r in lists if all(m for m, _ in r[2])),
        "distinct modifiers": len(mods),
        "most modifiers in one variant": max((len([m for m in mods.split(".") if m]) for mods, _ in variants), default=0),
    }


def emit(prefix, rows, names):
    out = []
    out.append("inline constexpr SymbolVariant k%sVariants[] = {" % prefix)
    firsts = []
    index = 0
    for name, single, variants in rows:
        if single is not None:
            firsts.append(None)
            continue
        firsts.append((index, len(variants)))
        for mods, cp in variants:
            out.append('    {"%s", U\'\\U%08X\'},  // %s: %s' % (mods, cp, name, names.get(cp, "U+%04X" % cp)))
            index += 1
    out.append("};")
    out.append("")
    out.append("inline constexpr SymbolRow k%sRows[] = {" % prefix)
    for (name, single, variants), first in zip(rows, firsts):
        if single is not None:
            out.append('    {"%s", U\'\\U%08X\', 0, 0},  // %s' % (name, single, names.get(single, "U+%04X" % single)))
        else:
            out.append('    {"%s", 0, %d, %d},' % (name, first[0], first[1]))
    out.append("};")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--names", default="/usr/share/unicode/NamesList.txt")
    ap.add_argument("--emoji", default="/usr/share/unicode/emoji/emoji-test.txt")
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "sym_tables.inc"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    for path in (args.names, args.emoji):
        if not os.path.exists(path):
            print("no Unicode data at %s (Debian package unicode-data)" % path)
            sys.exit(77)
    names, by_name = load_names(args.names)
    emoji = load_emoji(args.emoji)
    sym = parse(os.path.join(HERE, "sym.txt"), names, by_name, None)
    emo = parse(os.path.join(HERE, "emoji.txt"), names, by_name, emoji)
    if ERRORS:
        sys.exit("\n".join(ERRORS))
    lines = ["// Generated by tools/gen_sym_tables.py from tools/sym.txt and tools/emoji.txt.",
             "// Do not edit; change the sources and run the script again.", ""]
    lines += emit("Sym", sym, names) + [""] + emit("Emoji", emo, names)
    text = "\n".join(lines) + "\n"
    for label, rows in (("sym", sym), ("emoji", emo)):
        print(label + ": " + ", ".join("%s %d" % kv for kv in stats(rows).items()))
    if args.check:
        with open(args.out, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("data/sym_tables.inc is stale")
        return
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
