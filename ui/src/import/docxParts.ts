// What the import reads from a Word package beside the converter: the scene breaks that Word draws
// as rules and the page breaks set as a paragraph's property (the converter drops both), and the
// document's core properties.

const PARAGRAPH = /<w:p(?=[\s>])[^>]*>([\s\S]*?)<\/w:p>/g
const HAS_TEXT = /<w:t(?=[\s>])[^>]*>[^<]*\S/
const NESTED = /<w:p[\s>]|<w:txbxContent\b/
const HORIZONTAL_RULE = /\bo:hr\s*=\s*"(?:t|true|1)"/
const PICTURE = /<w:drawing\b|<w:pict\b|<w:object\b/
const BORDERS = /<w:pBdr\b[^>]*>([\s\S]*?)<\/w:pBdr>/
const DRAWN_BORDER = /<w:(?:top|bottom|between)\b[^>]*\bw:val\s*=\s*"(?!nil"|none")[^"]*"/

// Word's scene-break rules become a paragraph the clean-up reads as a scene separator: a
// paragraph with no text that holds a horizontal rule (a VML rectangle marked as one), or an
// empty paragraph drawn with a border. Paragraphs with text, pictures or nested paragraphs stay.
export const RULE_SEPARATOR = '***'

// A paragraph that Word starts on a new page ("page break before") gets the page break itself at
// its start, which the converter passes on as it does a typed one.
const PAGE_BREAK_BEFORE = /<w:pageBreakBefore\b(?![^>]*\bw:val\s*=\s*"(?:false|0|off)")[^>]*\/?>/
const PROPERTIES_END = /<\/w:pPr>|<w:pPr\b[^>]*\/>/
export const PAGE_BREAK_RUN = '<w:r><w:br w:type="page"/></w:r>'

function breakPageBefore(whole: string, inner: string): string {
  if (NESTED.test(inner) || !PAGE_BREAK_BEFORE.test(inner)) return whole
  const end = PROPERTIES_END.exec(whole)
  if (!end) return whole
  const at = end.index + end[0].length
  return whole.slice(0, at) + PAGE_BREAK_RUN + whole.slice(at)
}

// A paragraph centred by its own formatting and set in no style the import reads (the lines of
// a title page typed without the Title style) gets a style of the import's own, which the
// converter passes on as a mark; a heading, a list item or a paragraph of a style that the
// import maps keeps its style. Styles are compared by their ids in lower case without spaces,
// which is how their names are written as ids.
export const CENTRED_STYLE = 'FolivraCentred'
export const CENTRED_CLASS = 'centred'
const PARAGRAPH_PROPERTIES = /<w:pPr\b[^>]*>([\s\S]*?)<\/w:pPr>/
const CENTRED = /<w:jc\b[^>]*\bw:val\s*=\s*"center"/
const LIST_ITEM = /<w:numPr\b/
const PARAGRAPH_STYLE = /<w:pStyle\b[^>]*\bw:val\s*=\s*"([^"]*)"[^>]*\/>/
export const styleKey = (name: string): string => name.replace(/\s+/g, '').toLowerCase()

function markCentred(whole: string, keptStyles: ReadonlySet<string>): string {
  const props = PARAGRAPH_PROPERTIES.exec(whole)
  if (!props || !CENTRED.test(props[1]) || LIST_ITEM.test(props[1])) return whole
  const style = PARAGRAPH_STYLE.exec(props[1])
  if (style && (keptStyles.has(styleKey(style[1])) || /^heading\d$/.test(styleKey(style[1])))) return whole
  const mark = `<w:pStyle w:val="${CENTRED_STYLE}"/>`
  const inner = style ? props[1].replace(style[0], mark) : mark + props[1]
  const at = props.index + props[0].length - props[1].length - '</w:pPr>'.length
  return whole.slice(0, at) + inner + whole.slice(at + props[1].length)
}

// `keptStyles`: the style keys that the converter maps to elements of their own.
export function markRuleParagraphs(xml: string, keptStyles: ReadonlySet<string> = new Set()): string {
  return xml.replace(PARAGRAPH, (whole, inner: string) => {
    if (NESTED.test(inner)) return whole
    if (HAS_TEXT.test(inner)) return markCentred(breakPageBefore(whole, inner), keptStyles)
    const rule = HORIZONTAL_RULE.test(inner)
    const bordered = !rule && !PICTURE.test(inner) && DRAWN_BORDER.test(BORDERS.exec(inner)?.[1] ?? '')
    if (!rule && !bordered) return breakPageBefore(whole, inner)
    return `<w:p><w:r><w:t>${RULE_SEPARATOR}</w:t></w:r></w:p>`
  })
}

const XML_ENTITIES: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }

function decodeXmlText(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10)
      return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole
    }
    return XML_ENTITIES[name] ?? whole
  })
}

export interface CoreProperties {
  title: string
  author: string
}

// The title and creator of docProps/core.xml, trimmed; empty where the document gives none.
export function readCoreProperties(xml: string | undefined): CoreProperties {
  const field = (tag: string): string => {
    const m = new RegExp(`<${tag}(?:\\s[^>]*)?>([\\s\\S]*?)</${tag}>`).exec(xml ?? '')
    return m ? decodeXmlText(m[1].replace(/<[^>]*>/g, '')).replace(/\s+/g, ' ').trim() : ''
  }
  return { title: field('dc:title'), author: field('dc:creator') }
}
