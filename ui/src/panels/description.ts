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

export function sanitizeDescriptionHtml(html: string | null | undefined): string {
  const root = inertHtmlRoot(html)
  if (!root) return ''
  const rebuild = (node: Node): string => {
    let out = ''
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) out += escapeHtmlText(child.textContent ?? '')
      else if (child.nodeType === Node.ELEMENT_NODE) {
        const tag = (child as Element).tagName.toLowerCase()
        if (tag === 'br') out += '<br>'
        else if (keptWithChildren.has(tag)) out += `<${tag}>${rebuild(child)}</${tag}>`
        else out += rebuild(child)
      }
    }
    return out
  }
  return rebuild(root).trim()
}
