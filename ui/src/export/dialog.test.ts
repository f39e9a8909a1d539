import { describe, expect, it } from 'vitest'
import { epubPictureBytes, fileNameOf, formatById, kindleSizeKb, stageLabels, warningsToggleText } from './formats'
import { gutterLine, isNearCap, profileLetterOf } from './ExportOptions'
import { failureText } from './commands'

describe('export dialog texts', () => {
  it('gives each export its stage labels and interval', () => {
    expect(stageLabels('kdp')).toEqual({ labels: ['Preparing chapters…', 'Building stylesheet…', 'Packaging ePub…', 'Finalizing…'], intervalMs: 700 })
    expect(stageLabels('digital-pdf').labels).toHaveLength(5)
    expect(stageLabels('ingramspark').labels.at(-1)).toBe('Converting to PDF/X-1a:2003 (this may take a minute)…')
    expect(stageLabels('ingramspark').intervalMs).toBe(900)
  })

  it('writes the paperback summary lines', () => {
    expect(profileLetterOf('8.5x11')).toBe('C')
    expect(profileLetterOf('nope')).toBe('A')
    expect(gutterLine(1)).toBe('Gutter: 0.375″ at 1 pages')
    expect(gutterLine(900)).toBe(`Gutter: 0.875″ at ${(900).toLocaleString()} pages`)
    expect(gutterLine(301)).toBe('Gutter: 0.625″ at 301 pages')
    expect(gutterLine(7, true)).toBe('Gutter: 0.375″ at about 7 pages (estimated from the word count)')
    const band = { min: 24, max: 828 }
    expect([745, 746, 827, 828].map((p) => isNearCap(band, p))).toEqual([false, true, true, false])
    expect(isNearCap(null, 800)).toBe(false)
  })

  it('names the written file and counts warnings', () => {
    expect(fileNameOf('/home/a/My Book-KDP.epub')).toBe('My Book-KDP.epub')
    expect(fileNameOf('C:\\Books\\x.pdf')).toBe('x.pdf')
    expect(warningsToggleText(1, false)).toEqual({ count: '1 warning', action: '— click to view' })
    expect(warningsToggleText(3, true)).toEqual({ count: '3 warnings', action: '— click to collapse' })
    // The embedded fonts and the cover are counted whole.
    const bare = kindleSizeKb(100_000, null, 0, 40)
    expect(kindleSizeKb(100_000, null, 512 * 1024, 40)).toBe(bare + 512)
    expect(kindleSizeKb(100_000, 'A'.repeat(4 * 1024 * 100), 0, 40)).toBe(bare + 300)
    expect(formatById('docx')?.badge).toBeUndefined()
  })

  it('counts the pictures that the EPUB stores, each once, in the Kindle size', () => {
    const picture = (bytes: number, fill = 'A') => `data:image/png;base64,${btoa(fill.repeat(bytes))}`
    const contents = [
      `<p>Text.</p><p><img src="${picture(3000)}"></p><img alt="x" SRC='${picture(1001, 'B')}'>`,
      // Placed again: one file in the package.
      `<p><img src="${picture(3000)}"></p>`,
      // Kinds the package does not take as files, and no data URI at all.
      `<img src="${`data:image/svg+xml;base64,${btoa('<svg/>')}`}"><img src="pictures/a.png">`,
    ]
    expect(epubPictureBytes(contents)).toBe(4001)
    expect(kindleSizeKb(100_000, null, 0, 40, 1024 * 1024)).toBe(kindleSizeKb(100_000, null, 0, 40) + 1024)
  })

  it('shows a failure as the back end wrote it', () => {
    expect(failureText('Could not write file: denied')).toBe('Could not write file: denied')
    expect(failureText(new Error('boom'))).toBe('boom')
    expect(failureText('')).toBe('Unknown error')
    expect(failureText(undefined)).toBe('Unknown error')
    expect(failureText({ message: 'm' })).toBe('m')
  })
})
