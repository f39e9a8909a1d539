// The Word export. This module and the writer it uses are loaded on the first Word export only.
import {
  AlignmentType,
  Bookmark,
  Document,
  DropCapType,
  FrameAnchorType,
  InternalHyperlink,
  HorizontalPositionAlign,
  Packer,
  PageBreak,
  Paragraph,
  Table,
  TableCell,
  TableRow,
  TextRun,
  WidthType,
  VerticalPositionAlign,
} from 'docx'
import type { ParagraphChild } from 'docx'
import { invoke } from '../bridge'
import { bytesToBase64 } from '../editor/imageInsert'
import { activeThemeOf } from '../model/themes'
import type { BookMetadata, BookTheme, ChapterRecord } from '../model/types'
import { useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { htmlToPlainText } from '../panels/description'
import { findTrimSize } from './kdp'
import { manuscriptParagraphs } from './docxModel'
import type { DocxParagraph, DocxTableCell, Segment } from './docxModel'

const HEADING_STYLES = { 1: 'Heading1', 2: 'Heading2', 3: 'Heading3' } as const

// A note's marker links to its note; the first marker of a note is where the note links back.
function toRun(r: Segment): ParagraphChild {
  if ('lineBreak' in r) return new TextRun({ break: 1 })
  const run = new TextRun({
    text: r.text,
    bold: r.bold || undefined,
    italics: r.italic || undefined,
    underline: r.underline ? { type: 'single' } : undefined,
    superScript: r.superscript,
  })
  const linked = r.link ? new InternalHyperlink({ anchor: r.link, children: [run] }) : run
  return r.bookmark ? new Bookmark({ id: r.bookmark, children: [linked] }) : linked
}

// A table across the text block, its header cells in bold, each row as the HTML has it.
function toTable(rows: DocxTableCell[][]): Table {
  return new Table({
    width: { size: 100, type: WidthType.PERCENTAGE },
    rows: rows.map(
      (cells) =>
        new TableRow({
          children: cells.map(
            (cell) =>
              new TableCell({
                columnSpan: cell.colspan > 1 ? cell.colspan : undefined,
                rowSpan: cell.rowspan > 1 ? cell.rowspan : undefined,
                children: cell.content.map((p) => toBlock(cell.header && p.kind === 'text' ? { ...p, runs: p.runs.map(bolder) } : p)),
              }),
          ),
        }),
    ),
  })
}

const bolder = (r: Segment): Segment => ('lineBreak' in r ? r : { ...r, bold: true })

function toBlock(p: DocxParagraph): Paragraph | Table {
  return p.kind === 'table' ? toTable(p.rows) : toParagraph(p)
}

function toParagraph(p: Exclude<DocxParagraph, { kind: 'table' }>): Paragraph {
  const center = AlignmentType.CENTER
  switch (p.kind) {
    case 'pageBreak':
      return new Paragraph({ children: [new PageBreak()] })
    case 'chapterLabel': {
      const label = new TextRun({ text: `CHAPTER ${p.n}`, smallCaps: true, size: 22, characterSpacing: 60, color: '555555' })
      // Standing for an untitled chapter's heading, the label is what the outline and the
      // bookmark point at.
      return new Paragraph({
        alignment: center,
        spacing: { before: 480, after: 120 },
        ...(p.bookmark ? { outlineLevel: 0, keepNext: true } : {}),
        children: [p.bookmark ? new Bookmark({ id: p.bookmark, children: [label] }) : label],
      })
    }
    case 'chapterHeading':
      return new Paragraph({
        style: 'Heading1',
        alignment: center,
        children: [new Bookmark({ id: p.bookmark, children: [new TextRun(p.title)] })],
      })
    case 'ornament':
      return new Paragraph({
        alignment: center,
        spacing: { before: 120, after: 360 },
        children: [new TextRun({ text: p.text, size: 28, color: '777777' })],
      })
    case 'sceneBreak':
      return new Paragraph({ alignment: center, spacing: { before: 300, after: 300 }, children: [new TextRun('* * *')] })
    case 'heading':
      return new Paragraph({ style: HEADING_STYLES[p.level], spacing: { before: 300, after: 150 }, children: [new TextRun(p.text)] })
    case 'dropCap':
      return new Paragraph({
        frame: {
          type: 'alignment',
          dropCap: DropCapType.DROP,
          lines: p.lines,
          width: 1200,
          height: 1200,
          anchor: { horizontal: FrameAnchorType.TEXT, vertical: FrameAnchorType.TEXT },
          alignment: { x: HorizontalPositionAlign.LEFT, y: VerticalPositionAlign.TOP },
          space: { horizontal: 60, vertical: 0 },
        },
        children: [new TextRun({ text: p.letter, bold: true })],
      })
    case 'text':
      return new Paragraph({ spacing: { after: 120 }, children: p.runs.map(toRun) })
    case 'note': {
      const number = new TextRun(p.number)
      const head = p.back ? new InternalHyperlink({ anchor: p.back, children: [number] }) : number
      return new Paragraph({
        spacing: { after: 120 },
        children: [new Bookmark({ id: p.bookmark, children: [head] }), new TextRun(' '), ...p.runs.map(toRun)],
      })
    }
    case 'empty':
      return new Paragraph({})
    case 'titleTitle':
      return new Paragraph({ alignment: center, spacing: { before: 2000, after: 200 }, children: [new TextRun({ text: p.text, bold: true, size: 48 })] })
    case 'titleSubtitle':
      return new Paragraph({ alignment: center, spacing: { after: 400 }, children: [new TextRun({ text: p.text, italics: true, size: 28 })] })
    case 'titleAuthor':
      return new Paragraph({ alignment: center, spacing: { before: 400 }, children: [new TextRun({ text: p.text, size: 28 })] })
    case 'copyright':
      return new Paragraph({ alignment: center, spacing: { after: p.text ? 100 : 200 }, children: [new TextRun(p.text)] })
    case 'contents':
      return new Paragraph({ spacing: { after: 120 }, children: [new TextRun(p.text)] })
  }
}

const TWIPS_PER_INCH = 1440
const PAGE_MARGIN_IN = 0.75
const DEFAULT_TRIM = '6x9'

// The page of the book's paperback trim, so that the manuscript reads as the book will.
export function docxPageSize(metadata: BookMetadata): { width: number; height: number } {
  const trim = findTrimSize(metadata.formats?.paperback?.trimSize ?? DEFAULT_TRIM) ?? findTrimSize(DEFAULT_TRIM)!
  return { width: Math.round(trim.widthIn * TWIPS_PER_INCH), height: Math.round(trim.heightIn * TWIPS_PER_INCH) }
}

export function buildDocxDocument(
  chapters: readonly ChapterRecord[],
  metadata: BookMetadata,
  theme: BookTheme,
  now: Date = new Date(),
): Document {
  const description = htmlToPlainText(metadata.description)
  return new Document({
    creator: metadata.author || 'Folivra',
    title: metadata.title || 'Untitled Book',
    // The description is kept as a little HTML; the document property is plain text.
    ...(description ? { description } : {}),
    styles: {
      default: {
        heading1: {
          run: { size: 36, bold: true, color: '000000' },
          paragraph: { alignment: AlignmentType.CENTER, spacing: { before: 480, after: 240 }, keepNext: true, outlineLevel: 0 },
        },
      },
    },
    sections: [
      {
        properties: {
          page: {
            size: docxPageSize(metadata),
            margin: Object.fromEntries(['top', 'right', 'bottom', 'left'].map((side) => [side, PAGE_MARGIN_IN * TWIPS_PER_INCH])),
          },
        },
        children: manuscriptParagraphs(chapters, metadata, theme, now).map(toBlock),
      },
    ],
  })
}

export async function docxBytes(chapters: readonly ChapterRecord[], metadata: BookMetadata, theme: BookTheme): Promise<Uint8Array> {
  return new Uint8Array(await Packer.toArrayBuffer(buildDocxDocument(chapters, metadata, theme)))
}

// Builds the whole file in memory first: nothing reaches the disk unless the file is complete.
export async function exportDocx(path: string): Promise<void> {
  const { chapters, metadata } = useProjectStore.getState()
  const theme = activeThemeOf(useThemeStore.getState())
  const contents = bytesToBase64(await docxBytes(chapters, metadata, theme))
  await invoke('save_binary_file', { path, contents })
}
