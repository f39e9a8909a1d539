// A long document's body cut into runs of its top-level elements, each converted as a document
// of its own. The converter holds a tree of the whole markup it reads, some fifty times the
// markup's size: a manuscript's 30 MB of markup would take it past a gigabyte and a half, where
// runs of a megabyte each never take it past a few hundred megabytes. The runs give
// the HTML of the whole when put together: each element converts by itself, a run's notes come
// at its end (the detection takes note lists from anywhere), and no cut falls inside a list,
// whose items the converter joins into one list element.

const MIB = 1024 * 1024
export const CHUNK_MARKUP_BYTES = MIB

// Opening, closing and empty-element tags, and the markup that holds no elements (comments,
// processing instructions, character data), which is skipped whole.
const TAG = /<(\/?)([A-Za-z_][\w.:-]*)\b[^>]*?(\/?)>|<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!\[CDATA\[[\s\S]*?\]\]>/g
const BODY_OPEN = /<w:body\b[^>]*>/
const BODY_CLOSE = '</w:body>'

export interface BodyChunks {
  // The markup before the body's first element and after its last, shared by every run.
  head: string
  tail: string
  // Where each run of top-level elements begins and ends in the markup.
  runs: [number, number][]
}

// The runs of at least `every` bytes of markup each (the last may be shorter), or null when the
// markup is short enough for one conversion or its body cannot be read.
export function bodyChunks(xml: string, every = CHUNK_MARKUP_BYTES): BodyChunks | null {
  if (xml.length <= every) return null
  const open = BODY_OPEN.exec(xml)
  const close = xml.lastIndexOf(BODY_CLOSE)
  if (!open || close < open.index) return null
  const from = open.index + open[0].length
  let depth = 0
  let start = from
  let numbered = false
  let previousNumbered = true
  let last = from
  const cuts: number[] = []
  TAG.lastIndex = from
  for (let m = TAG.exec(xml); m && m.index < close; m = TAG.exec(xml)) {
    if (m[2] === undefined) continue
    const [, closing, name, empty] = m
    if (depth === 0 && !closing) {
      start = m.index
      numbered = false
    }
    if (name === 'w:numPr') numbered = true
    if (closing) depth--
    else if (!empty) depth++
    if (depth < 0) return null
    if (depth > 0) continue
    // A top-level element has ended: a cut may fall before it when neither it nor the one
    // before it is an item of a list, and never before the section properties at the end.
    if (!numbered && !previousNumbered && name !== 'w:sectPr' && start - last >= every) {
      cuts.push(start)
      last = start
    }
    previousNumbered = numbered
  }
  if (depth !== 0 || cuts.length === 0) return null
  const edges = [from, ...cuts, close]
  return {
    head: xml.slice(0, from),
    tail: xml.slice(close),
    runs: edges.slice(1).map((end, i) => [edges[i], end]),
  }
}
