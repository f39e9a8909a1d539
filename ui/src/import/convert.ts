// Reading a Word manuscript into HTML. The converter is large, so it is fetched on the first
// import only and kept for the later ones.

export const importStyleMap: readonly string[] = [
  "p[style-name='Heading 1'] => h1:fresh",
  "p[style-name='Heading 2'] => h2:fresh",
  "p[style-name='Heading 3'] => h3:fresh",
  "p[style-name='Title'] => h1:fresh",
  "p[style-name='Chapter'] => h1:fresh",
  "p[style-name='Chapter Title'] => h1:fresh",
  "p[style-name='ChapterTitle'] => h1:fresh",
  "p[style-name='Chapter Heading'] => h1:fresh",
  "p[style-name='Subtitle'] => h2:fresh",
]

export const ONLY_DOCX =
  'Only .docx import is supported in this version. Support for .epub, .odt, .txt, and .md is coming soon.'
export const IMPORT_FAILED = 'This file could not be imported. It may be corrupted or not a valid .docx file.'

export function isImportableFile(name: string): boolean {
  const dot = name.lastIndexOf('.')
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase() === 'docx'
}

export interface DocxConverter {
  convertToHtml(
    input: { arrayBuffer: ArrayBuffer; buffer: Uint8Array },
    options: { styleMap: string[] },
  ): Promise<{ value: string }>
}

let converter: Promise<DocxConverter> | null = null

export function loadConverter(): Promise<DocxConverter> {
  if (!converter) {
    converter = import('mammoth').then((m) => ((m as { default?: unknown }).default ?? m) as DocxConverter)
    // A failed fetch is tried again at the next import.
    converter.catch(() => {
      converter = null
    })
  }
  return converter
}

// A Word document is a ZIP package; anything else is refused before the converter sees it, with
// the same message as a document the converter rejects.
const looksLikeZip = (b: Uint8Array): boolean => b.length >= 4 && b[0] === 0x50 && b[1] === 0x4b && b[2] === 0x03 && b[3] === 0x04

export async function convertManuscript(
  file: Blob,
  load: () => Promise<DocxConverter> = loadConverter,
): Promise<string> {
  const [arrayBuffer, api] = await Promise.all([file.arrayBuffer(), load()])
  const bytes = new Uint8Array(arrayBuffer)
  if (!looksLikeZip(bytes)) throw new Error('not a Word document')
  const result = await api.convertToHtml({ arrayBuffer, buffer: bytes }, { styleMap: [...importStyleMap] })
  if (typeof result?.value !== 'string') throw new Error('the converter gave no HTML')
  return result.value
}
