// The book description is stored as a little HTML; the author edits it as plain text.

export const descriptionAllowedTags = ['b', 'strong', 'i', 'em', 'br', 'p'] as const
const keptWithChildren = new Set(['b', 'strong', 'i', 'em', 'p'])

export function escapeHtmlText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

// Parsed by the inert document parser: nothing in the text runs or loads.
export function inertHtmlRoot(html: string | null | undefined): Element | null {
  if (!html) return null
  const doc = new DOMParser().parseFromString(`<div id="root">${html}</div>`, 'text/html')
  return doc.getElementById('root')
}

export function htmlToPlainText(html: string | null | undefined): string {
  const root = inertHtmlRoot(html)
  if (!root) return ''
  const walk = (node: Node): string => {
    let out = ''
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) out += child.textContent ?? ''
      else if (child.nodeType === Node.ELEMENT_NODE) {
        const tag = (child as Element).tagName.toLowerCase()
        if (tag === 'br') out += '\n'
        else if (tag === 'p') out += walk(child) + '\n\n'
        else out += walk(child)
      }
    }
    return out
  }
  return walk(root).replace(/\n{3,}/g, '\n\n').trim()
}

export function plainTextToHtml(text: string): string {
  if (!text.trim()) return ''
  return text
    .split(/\n{2,}/)
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0)
    .map((piece) => `<p>${escapeHtmlText(piece).replace(/\n/g, '<br>')}</p>`)
    .join('')
}

// Elements whose text is never description text (code, style rules, inert templates).
const droppedWithContent = new Set(['script', 'style', 'template', 'noscript', 'iframe', 'object', 'svg', 'math'])
// Elements that begin a block of their own: their text must not run into a neighbour's.
const blockTags = new Set([
  'address', 'article', 'aside', 'blockquote', 'dd', 'details', 'dialog', 'div', 'dl', 'dt', 'fieldset', 'figcaption',
  'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hgroup', 'hr', 'li', 'main', 'nav', 'ol',
  'p', 'pre', 'section', 'summary', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'ul',
])

const tagOf = (node: Node): string | null =>
  node.nodeType === Node.ELEMENT_NODE ? (node as Element).tagName.toLowerCase() : null

export function sanitizeDescriptionHtml(html: string | null | undefined): string {
  const root = inertHtmlRoot(html)
  if (!root) return ''
  const inline = (child: Node, tag: string | null): string => {
    if (child.nodeType === Node.TEXT_NODE) return escapeHtmlText(child.textContent ?? '')
    if (tag === 'br') return '<br>'
    if (tag !== null && keptWithChildren.has(tag)) return `<${tag}>${rebuild(child)}</${tag}>`
    return tag === null ? '' : rebuild(child)
  }
  // Among blocks, each block and each run of loose text between them becomes a paragraph of
  // its own; where there are no blocks, the inline content stays as it is.
  const rebuild = (node: Node): string => {
    const children = Array.from(node.childNodes).filter((c) => !droppedWithContent.has(tagOf(c) ?? ''))
    if (!children.some((c) => blockTags.has(tagOf(c) ?? ''))) return children.map((c) => inline(c, tagOf(c))).join('')
    let out = ''
    let run = ''
    const endRun = () => {
      if (run.replace(/<br>/g, '').trim()) out += `<p>${run.trim()}</p>`
      run = ''
    }
    for (const child of children) {
      const tag = tagOf(child)
      if (tag === null || !blockTags.has(tag)) {
        run += inline(child, tag)
        continue
      }
      endRun()
      const hasBlocks = Array.from(child.childNodes).some((c) => blockTags.has(tagOf(c) ?? ''))
      const body = rebuild(child)
      if (hasBlocks) out += body
      else if (body.replace(/<br>/g, '').trim()) out += `<p>${body.trim()}</p>`
    }
    endRun()
    return out
  }
  return rebuild(root).trim()
}
