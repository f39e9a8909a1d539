#!/usr/bin/env python3
"""Writes SVG pictures whose cost lies beyond any estimate of their elements (masks on huge
canvases, long paths, markers, long text, costly selectors, nested references), and a chart
that must still be drawn, each with a document that places it between "Before" and "After".

    hostile_svgs.py OUTDIR

    hostile_svgs.py OUTDIR CASE...   (only those)

OUTDIR/cases.txt lists one case a line: name, the compile's options ("-" for none), and
whether the picture is to be left out ("left-out") or drawn ("drawn")."""

import os
import sys

SVG = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="{w}" height="{h}">'


def nested_masks(side=20000, depth=8):
    out = [SVG.format(w=side, h=side), "<defs>"]
    for i in range(depth):
        inner = f' mask="url(#m{i - 1})"' if i else ""
        out.append(f'<mask id="m{i}"><rect width="{side}" height="{side}" fill="white"{inner}/></mask>')
    out.append(f'</defs><rect width="{side}" height="{side}" fill="teal" mask="url(#m{depth - 1})"/></svg>')
    return "".join(out)


def rects_under_mask(side=20000, count=200):
    out = [SVG.format(w=side, h=side), f'<mask id="m"><rect width="{side}" height="{side}" fill="white"/></mask><g mask="url(#m)">']
    for i in range(count):
        out.append(f'<rect x="{i * 90}" y="{i * 90}" width="{side // 2}" height="{side // 2}" fill="#{i % 256:02x}6699"/>')
    return "".join(out) + "</g></svg>"


def one_mask(side=10000):
    return (SVG.format(w=side, h=side) + f'<mask id="m"><rect width="{side}" height="{side}" fill="white"/></mask>'
            f'<rect width="{side}" height="{side}" fill="teal" mask="url(#m)"/></svg>')


def long_path(segments=1_000_000):
    d = ["M0 0"]
    for i in range(segments):
        d.append(f"L{(i * 37) % 1000} {(i * 91) % 1000}")
    return SVG.format(w=1000, h=1000) + f'<path fill-rule="evenodd" fill="navy" d="{" ".join(d)}"/></svg>'


def markers(points=200_000, circles=50):
    circle = "".join(f'<circle cx="{k % 10}" cy="{k // 10}" r="1"/>' for k in range(circles))
    pts = " ".join(f"{(i * 7) % 1000},{(i * 13) % 1000}" for i in range(points))
    return (SVG.format(w=1000, h=1000) + f'<marker id="c" markerWidth="10" markerHeight="10">{circle}</marker>'
            f'<polyline fill="none" stroke="black" marker-mid="url(#c)" points="{pts}"/></svg>')


def long_text(size=1_000_000):
    """One text element of a megabyte in two scripts and a symbol: one paragraph of runs to shape."""
    words = "word مرحبا ☃ "
    text = words * (size // len(words.encode()))
    return SVG.format(w=1000, h=100) + f'<text x="0" y="50" font-size="12">{text}</text></svg>'


def nth_child(siblings=100_000):
    return (SVG.format(w=100, h=100) + "<style>rect:nth-child(3n+1) { fill: red }</style><g>"
            + '<rect width="1" height="1"/>' * siblings + "</g></svg>")


def class_selectors(selectors=4000, names=400):
    sheet = "".join(f'[class*="part{k}x"] {{ fill: #{k % 256:02x}0000 }}\n' for k in range(selectors))
    rects = "".join(f'<rect class="{"longclassname" * 300}part{k}x" width="1" height="1"/>' for k in range(names))
    return SVG.format(w=100, h=100) + f"<style>{sheet}</style>{rects}</svg>"


def structural(siblings=50_000):
    sheet = "rect:nth-last-child(2n) { fill: red } rect:nth-of-type(5n+2) { stroke: blue } rect:not(:first-child) ~ rect { opacity: 0.5 }"
    return SVG.format(w=100, h=100) + f"<style>{sheet}</style><g>" + '<rect width="1" height="1"/>' * siblings + "</g></svg>"


def nested_use(levels=6, fan=10):
    out = [SVG.format(w=100, h=100), '<defs><rect id="u0" width="1" height="1"/>']
    for i in range(1, levels + 1):
        uses = "".join(f'<use xlink:href="#u{i - 1}" x="{k}"/>' for k in range(fan))
        out.append(f'<g id="u{i}">{uses}</g>')
    return "".join(out) + f'</defs><use xlink:href="#u{levels}"/></svg>'


def chart():
    """A chart of 5,000 elements: grid lines and ticks, bars, the points of a series, markers."""
    out = [SVG.format(w=800, h=400)]
    for i in range(2000):
        x = i * 800 // 2000
        out.append(f'<line x1="{x}" y1="390" x2="{x}" y2="{385 if i % 10 else 0}" stroke="#999" stroke-width="0.2"/>')
    for i in range(1500):
        h = 20 + (i * 37) % 360
        out.append(f'<rect x="{i * 800 / 1500:.2f}" y="{400 - h}" width="0.4" height="{h}" fill="#3366cc"/>')
    for i in range(1000):
        out.append(f'<circle cx="{i * 0.8:.1f}" cy="{200 + 1.5 * ((i * 7919) % 200 - 100):.1f}" r="1" fill="#cc3333"/>')
    for i in range(500):
        out.append(f'<path d="M{i * 1.6:.1f} 395 l1 3 l1 -3 z" fill="#333"/>')
    return "".join(out) + "</svg>"


# name, generator, compile options, expected ("left-out", "drawn" or "either")
CASES = [
    ("masks-nested", nested_masks, "--timeout 2", "left-out"),
    ("masks-nested-memory", nested_masks, "--memory 256", "left-out"),
    ("mask-rects", rects_under_mask, "--timeout 2", "left-out"),
    ("mask-rects-memory", rects_under_mask, "--memory 256", "left-out"),
    ("mask-one", one_mask, "--memory 256", "left-out"),
    ("path-evenodd", long_path, "--timeout 2", "left-out"),
    ("path-evenodd-memory", long_path, "--timeout 2 --memory 256", "left-out"),
    ("markers", markers, "--timeout 2", "left-out"),
    ("text-long", long_text, "--timeout 2", "left-out"),
    ("nth-child", nth_child, "--timeout 2", "left-out"),
    # Drawn by the worker in about its share of the time: left out or drawn as the machine's
    # speed decides, the document written either way.
    ("class-selectors", class_selectors, "--timeout 2", "either"),
    ("structural", structural, "--timeout 2", "left-out"),
    ("use-ten-million", lambda: nested_use(levels=7), "-", "left-out"),
    ("use-million", lambda: nested_use(levels=6), "--timeout 10", "left-out"),
    ("chart", chart, "--timeout 1", "drawn"),
]


def main():
    out = sys.argv[1]
    wanted = set(sys.argv[2:])
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "cases.txt"), "w") as listing:
        for name, make, options, expected in CASES:
            if wanted and name not in wanted:
                continue
            with open(os.path.join(out, name + ".svg"), "w") as f:
                f.write(make())
            with open(os.path.join(out, name + ".zvo"), "w") as f:
                f.write(f'Before\n\n#image("{name}.svg", width: 5cm)\n\nAfter\n')
            listing.write(f"{name}\t{options}\t{expected}\n")


if __name__ == "__main__":
    main()
