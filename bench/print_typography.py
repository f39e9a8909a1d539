#!/usr/bin/env python3
"""Typographic figures of an exported print book, read from its text positions.

    bench/print_typography.py BOOK.pdf [--json]

Reads `pdftotext -bbox-layout` and prints, for the body text:
  - justified-line spacing: the mean word gap of each line that reaches the text block's right
    edge and ends no paragraph (median, p95, and how many lines space wider than 1.6 times the
    natural space; the natural space is the median gap of paragraphs' last lines, which are
    set unjustified);
  - hyphens per 1,000 lines and the longest run of consecutive hyphenated lines;
  - widows (a paragraph's last line alone at the top of a page) and orphans (a paragraph's
    first line alone at the foot of a page);
  - overfull lines (running past the text block's right edge, beyond what hanging
    punctuation takes) with their page numbers;
  - stub pages (a page of body text holding fewer than four lines).
The text block is found from the lines themselves, separately for left and right pages, so the
figures compare books of one trim and theme; they are for comparing one change with the next.
"""
import html
import json
import re
import statistics
import subprocess
import sys
from collections import Counter

HANG = {",": 0.8, ".": 0.8, "-": 0.55, ":": 0.3, ";": 0.3, "\u2013": 0.2, "\u2014": 0.2}
LINE_RE = re.compile(r'<line xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</line>', re.S)
WORD_RE = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>', re.S)
PAGE_RE = re.compile(r"<page [^>]*>(.*?)</page>", re.S)


def read_pages(pdf):
    out = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], check=True, capture_output=True, text=True).stdout
    pages = []
    for body in PAGE_RE.findall(out):
        lines = []
        for x0, y0, x1, y1, inner in LINE_RE.findall(body):
            words = [(float(a), float(c), html.unescape(t)) for a, _, c, _, t in WORD_RE.findall(inner)]
            if words:
                lines.append({"x0": float(x0), "y0": float(y0), "x1": float(x1), "y1": float(y1), "words": words})
        lines.sort(key=lambda l: (round(l["y1"], 1), l["x0"]))
        pages.append(lines)
    return pages


def mode(values, step=0.5):
    if not values:
        return None
    return Counter(round(v / step) * step for v in values).most_common(1)[0][0]


def percentile(values, p):
    if not values:
        return None
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100 * len(s)))]


def body_lines(pages):
    """The lines of body size on each page, running heads and folios left out."""
    heights = [l["y1"] - l["y0"] for page in pages for l in page]
    body_h = mode(heights, 0.25)
    out = []
    for page in pages:
        lines = [l for l in page if abs((l["y1"] - l["y0"]) - body_h) <= 0.6]
        # A folio or running head stands apart: a single short line more than two line pitches
        # from the body, at the page's top or foot.
        while len(lines) >= 2 and len(lines[0]["words"]) <= 6 and lines[1]["y1"] - lines[0]["y1"] > 2.5 * body_h:
            lines = lines[1:]
        while len(lines) >= 2 and len(lines[-1]["words"]) <= 2 and lines[-1]["y1"] - lines[-2]["y1"] > 2.5 * body_h:
            lines = lines[:-1]
        out.append(lines)
    return out, body_h


def measure(pdf):
    pages = read_pages(pdf)
    lines_by_page, body_h = body_lines(pages)
    all_lines = [l for page in lines_by_page for l in page]
    pitch = mode([b["y1"] - a["y1"] for page in lines_by_page for a, b in zip(page, page[1:])
                  if 0 < b["y1"] - a["y1"] < 3 * body_h], 0.25) or body_h

    # The left edge of left and right pages: the common start of the lines.
    lefts = {}
    for parity in (0, 1):
        lefts[parity] = mode([l["x0"] for i, page in enumerate(lines_by_page) if i % 2 == parity for l in page])

    # Paragraph starts: an indented line, or one after a wider gap than the line pitch.
    starts = {}
    for i, page in enumerate(lines_by_page):
        left = lefts[i % 2]
        for j, l in enumerate(page):
            indented = left is not None and l["x0"] - left > 3
            gap = j > 0 and l["y1"] - page[j - 1]["y1"] > 1.4 * pitch
            starts[(i, j)] = indented or gap

    def is_start(i, j):
        return starts.get((i, j), False)

    def is_last(i, j):
        page = lines_by_page[i]
        if j + 1 < len(page):
            return is_start(i, j + 1)
        k = i + 1
        while k < len(lines_by_page) and not lines_by_page[k]:
            k += 1
        return k >= len(lines_by_page) or is_start(k, 0) or k > i + 1

    # The right edge: where the full lines of a justified book end; in a ragged book, as far as
    # its longest lines of words reach (an overfull line is rare enough not to move it).
    edges = {}
    for parity in (0, 1):
        full = [l["x1"] for i, page in enumerate(lines_by_page) if i % 2 == parity for j, l in enumerate(page)
                if len(l["words"]) >= 4 and l["words"][-1][2][-1:].isalpha() and not is_last(i, j)]
        right = mode(full)
        justified = right is not None and sum(abs(x - right) <= 0.5 for x in full) > 0.8 * len(full)
        if not justified:
            right = percentile(full, 99.5)
        edges[parity] = (lefts[parity], right, justified)

    gaps_just, gaps_last = [], []
    hyphens, run, longest = 0, 0, 0
    overfull = []
    widows = orphans = 0
    for i, page in enumerate(lines_by_page):
        left, right, justified = edges[i % 2]
        for j, l in enumerate(page):
            words = l["words"]
            gaps = [b[0] - a[1] for a, b in zip(words, words[1:])]
            last = is_last(i, j)
            if gaps:
                mean = sum(gaps) / len(gaps)
                if last:
                    gaps_last.append(statistics.median(gaps))
                elif justified and right is not None and abs(l["x1"] - right) < 3:
                    gaps_just.append(mean)
            text = words[-1][2]
            if text.endswith("-") and len(text) > 1 and text[-2].isalpha() and not last:
                hyphens += 1
                run += 1
                longest = max(longest, run)
            else:
                run = 0
            if right is not None:
                w = words[-1]
                glyph = (w[1] - w[0]) / max(len(w[2]), 1)
                # A ragged edge is only estimated: lines set flush right (contents numbers)
                # may reach a little past the longest lines of words.
                allowed = (1.0 if justified else 2.5) + HANG.get(text[-1:], 0) * glyph
                if l["x1"] > right + allowed:
                    overfull.append((i + 1, round(l["x1"] - right, 1), " ".join(t for _, _, t in words)[:40]))
        if len(page) >= 2:
            if is_last(i, 0) and not is_start(i, 0):
                widows += 1
            if is_start(i, len(page) - 1) and not is_last(i, len(page) - 1):
                orphans += 1
        run = 0
    natural = statistics.median(gaps_last) if gaps_last else None
    stub = [i + 1 for i, page in enumerate(lines_by_page) if 0 < len(page) < 4]
    n = len(all_lines)
    return {
        "pages": len(pages),
        "body_lines": n,
        "natural_space_pt": round(natural, 2) if natural else None,
        "justified_lines": len(gaps_just),
        "space_median_pt": round(statistics.median(gaps_just), 2) if gaps_just else None,
        "space_p95_pt": round(percentile(gaps_just, 95), 2) if gaps_just else None,
        "lines_over_1_6x_natural": sum(g > 1.6 * natural for g in gaps_just) if natural else None,
        "hyphens_per_1000_lines": round(1000 * hyphens / n, 1) if n else 0,
        "longest_hyphen_run": longest,
        "widows": widows,
        "orphans": orphans,
        "overfull_lines": len(overfull),
        "overfull": overfull[:20],
        "stub_pages": stub,
    }


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    figures = measure(args[0])
    if "--json" in sys.argv:
        print(json.dumps(figures, ensure_ascii=False))
        return 0
    for key, value in figures.items():
        print(f"{key}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
