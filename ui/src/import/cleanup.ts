// The clean-up every piece of converted manuscript HTML goes through before it becomes chapter
// content: Word's inline styling dropped, scene breaks marked, split drop caps joined, and
// straight quotes and dashes made typographic.
import { finish } from './steps'
import type { Steps } from './steps'

export const strippedStyleProperties: readonly string[] = [
  'font-family',
  'font-size',
  'color',
  'background',
  'margin-left',
  'margin-right',
  'margin-top',
  'margin-bottom',
  'line-height',
]

export const sceneSeparatorPatterns: readonly RegExp[] = [
  /^\*\*\*$/,
  /^\*\s\*\s\*$/,
  /^\*\s\*\s\*\s\*$/,
  /^---$/,
  /^===$/,
  /^~~~$/,
  /^•\s*•\s*•$/,
  /^·\s*·\s*·$/,
  /^#\s*#\s*#$/,
  // The standard manuscript format marks a scene break with one sign on a line of its own.
  /^[#*~]$/,
]

// U+001C–U+001E are paragraph separators to the bidirectional algorithm; inside one paragraph of
// the editor they can only be spacing, so the import turns each into an ordinary space.
export function mapSeparatorControls(text: string): string {
  return text.replace(/[\u001c-\u001e]/g, ' ')
}

// The tree is built in an inert document: nothing in the manuscript runs or loads. One such
// document serves every fragment (making a document costs more than parsing a chapter); each
// fragment is a root of its own in it, left out of its body, and goes when it is dropped.
let inertDocument: Document | null = null

export function parseFragment(html: string): HTMLDivElement {
  inertDocument ??= new DOMParser().parseFromString('<!DOCTYPE html><html><body></body></html>', 'text/html')
  const root = inertDocument.createElement('div')
  root.innerHTML = html
  return root
}

export function smartTypography(text: string): string {
  return text
    .replace(/(?<![-\u2014])--(?![-\u2014])/g, '\u2014')
    .replace(/\.\.\./g, '\u2026')
    .replace(/(\w)'(\w)/g, '$1\u2019$2')
    .replace(/(?<=^|[\s([{\u2014\u2013-])'/g, '\u2018')
    .replace(/'/g, '\u2019')
    .replace(/(?<=^|[\s([{\u2014\u2013-])"/g, '\u201c')
    .replace(/"/g, '\u201d')
}

function cleanStyle(style: string): string {
  return style
    .split(';')
    .map((d) => d.trim())
    .filter((d) => {
      if (!d) return false
      const colon = d.indexOf(':')
      if (colon < 0) return false
      const name = d.slice(0, colon).trim().toLowerCase()
      return !name.startsWith('mso-') && !strippedStyleProperties.includes(name)
    })
    .join('; ')
}

const isParagraph = (e: Element): boolean => e.tagName === 'P'
const holdsImage = (e: Element): boolean => e.querySelector('img') !== null
const isBlankParagraph = (p: Element): boolean => !(p.textContent ?? '').replace(/\u00a0/g, ' ').trim() && !holdsImage(p)

// The editor draws a scene break by itself: a centred separator keeps no alignment of its own.
function makeSceneBreak(p: Element): void {
  for (const name of p.getAttributeNames()) p.removeAttribute(name)
  p.className = 'scene-break'
  p.replaceChildren()
}

export function markSceneBreaks(root: Element): void {
  let run: Element[] = []
  const close = () => {
    if (run.length >= 3) {
      makeSceneBreak(run[0])
      for (const p of run.slice(1)) p.remove()
    }
    run = []
  }
  for (const p of Array.from(root.querySelectorAll('p'))) {
    if (isBlankParagraph(p)) {
      run.push(p)
      continue
    }
    close()
    const text = (p.textContent ?? '').trim()
    if (!holdsImage(p) && sceneSeparatorPatterns.some((re) => re.test(text))) makeSceneBreak(p)
  }
  close()
}

export function repairSplitDropCaps(root: Element): void {
  for (const child of Array.from(root.children)) {
    if (child.parentNode !== root || !isParagraph(child)) continue
    const raw = child.textContent ?? ''
    const letter = raw.trim()
    if (letter.length !== 1 || !/\p{L}/u.test(letter) || /\p{L}\s/u.test(raw)) continue
    const next = child.nextElementSibling
    if (!next || !isParagraph(next) || next.classList.contains('scene-break')) continue
    if (!/^\p{Ll}/u.test(next.textContent ?? '')) continue
    const first = next.firstChild
    if (first && first.nodeType === Node.TEXT_NODE) first.textContent = letter + (first.textContent ?? '')
    else next.insertBefore(next.ownerDocument.createTextNode(letter), first)
    child.remove()
  }
}

const EMPTY_PARAGRAPH = /^\s*<p[^>]*>\s*(?:&nbsp;|<br\s*\/?>)?\s*<\/p>\s*$/i
const isEmptyEnd = (part: string): boolean => !part.trim() || EMPTY_PARAGRAPH.test(part)

export function cleanImportedHtml(html: string | null | undefined): string {
  return finish(cleanSteps(html))
}

// The clean-up as steps of one element or text each (see ./steps).
export function* cleanSteps(html: string | null | undefined): Steps<string> {
  if (!html) return ''
  const text = mapSeparatorControls(html)
    .replace(/<style[^>]*>[\s\S]*?<\/style>/gi, '')
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/<(\/?)b(\s[^>]*)?>/gi, '<$1strong$2>')
    .replace(/<(\/?)i(\s[^>]*)?>/gi, '<$1em$2>')
  const root = parseFragment(text)
  yield
  return yield* cleanTreeSteps(root)
}

// The same clean-up of a tree already parsed, whose text has no separator controls: style
// blocks and comments go, bold and italic elements become `strong` and `em`, as the text's
// clean-up does before it parses. The tree is changed in place.
export function* cleanParsedSteps(root: HTMLElement): Steps<string> {
  for (const style of Array.from(root.querySelectorAll('style'))) style.remove()
  const comments = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_COMMENT)
  const dropped: Node[] = []
  for (let node = comments.nextNode(); node; node = comments.nextNode()) dropped.push(node)
  for (const node of dropped) node.parentNode?.removeChild(node)
  yield
  for (const [from, to] of [['b', 'strong'], ['i', 'em']]) {
    for (const el of Array.from(root.getElementsByTagName(from))) {
      yield
      const renamed = el.ownerDocument.createElement(to)
      for (const name of el.getAttributeNames()) renamed.setAttribute(name, el.getAttribute(name) ?? '')
      renamed.append(...Array.from(el.childNodes))
      el.replaceWith(renamed)
    }
  }
  return yield* cleanTreeSteps(root)
}

function serialized(node: Node, holder: HTMLElement): string {
  if (node.nodeType === Node.ELEMENT_NODE) return (node as Element).outerHTML
  holder.replaceChildren(node.cloneNode())
  return holder.innerHTML
}

function* cleanTreeSteps(root: HTMLElement): Steps<string> {
  for (const el of Array.from(root.querySelectorAll('*'))) {
    yield
    el.removeAttribute('class')
    const style = el.getAttribute('style')
    if (style === null) continue
    const kept = cleanStyle(style)
    if (kept) el.setAttribute('style', kept)
    else el.removeAttribute('style')
  }
  for (const span of Array.from(root.querySelectorAll('span'))) {
    yield
    if (span.attributes.length === 0) span.replaceWith(...Array.from(span.childNodes))
  }
  markSceneBreaks(root)
  yield
  repairSplitDropCaps(root)
  yield

  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    yield
    if (node.textContent) node.textContent = smartTypography(node.textContent)
  }

  // Serialised one top-level node at a time, so that a long chapter is never written out in
  // one go; empty paragraphs at either end are dropped.
  const holder = root.ownerDocument.createElement('div')
  const parts: string[] = []
  for (const node of Array.from(root.childNodes)) {
    yield
    parts.push(serialized(node, holder).replace(/\s*style=""/g, ''))
  }
  let first = 0
  let last = parts.length
  while (first < last && isEmptyEnd(parts[first])) first++
  while (last > first && isEmptyEnd(parts[last - 1])) last--
  return parts.slice(first, last).join('').trim()
}
