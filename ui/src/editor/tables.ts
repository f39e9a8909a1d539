// Tables in the chapter text, on the editor kit's own table support. The stored form is kept to
// what every reader of chapter HTML takes (the print, the EPUB and the Word writers, the
// previews): `table` > `tbody` > `tr` > `th`/`td`, each cell holding blocks, with `colspan` and
// `rowspan` written only when a cell spans more than one column or row. The kit's column
// widths and its table width style are not written: the print and the e-book size tables
// themselves.
import type { Extensions } from '@tiptap/core'
import { Table } from '@tiptap/extension-table'
import { TableRow } from '@tiptap/extension-table-row'
import { TableHeader } from '@tiptap/extension-table-header'
import { TableCell } from '@tiptap/extension-table-cell'

// HTML's own bounds of the spans a cell may give; a larger value reads as the bound.
const MAX_COLSPAN = 1000
const MAX_ROWSPAN = 65534

// A span attribute's whole number, 1 when it has none or gives none of use.
export function spanValue(text: string | null, most: number): number {
  const n = Number.parseInt(text ?? '', 10)
  if (!Number.isFinite(n) || n < 1) return 1
  return Math.min(n, most)
}

const spanAttributes = () => ({
  colspan: {
    default: 1,
    parseHTML: (element: HTMLElement) => spanValue(element.getAttribute('colspan'), MAX_COLSPAN),
    renderHTML: (attrs: Record<string, unknown>) => (Number(attrs.colspan) > 1 ? { colspan: attrs.colspan } : {}),
  },
  rowspan: {
    default: 1,
    parseHTML: (element: HTMLElement) => spanValue(element.getAttribute('rowspan'), MAX_ROWSPAN),
    renderHTML: (attrs: Record<string, unknown>) => (Number(attrs.rowspan) > 1 ? { rowspan: attrs.rowspan } : {}),
  },
  // The table library keeps column widths for its resizing, which the chapter editor does not
  // offer: never read, never written.
  colwidth: { default: null, parseHTML: () => null, rendered: false },
})

const ChapterTable = Table.extend({
  renderHTML() {
    return ['table', ['tbody', 0]]
  },
}).configure({ resizable: false, allowTableNodeSelection: false })

const ChapterTableCell = TableCell.extend({ addAttributes: spanAttributes })
const ChapterTableHeader = TableHeader.extend({ addAttributes: spanAttributes })

export const tableExtensions: Extensions = [ChapterTable, TableRow, ChapterTableHeader, ChapterTableCell]
