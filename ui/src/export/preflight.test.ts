import { describe, expect, it } from 'vitest'
import { newProjectMetadata } from '../model/chapters'
import type { BookMetadata, CoverImage } from '../model/types'
import { bytesToBase64 } from '../editor/imageInsert'
import { formatById } from './formats'
import type { ExportFormat } from './formats'
import { base64ByteLength, coverIssues, estimateEpubBytes, isCmykJpeg, preflightIssues } from './preflight'

const card = (id: string) => formatById(id) as ExportFormat
const meta = (over: Partial<BookMetadata> = {}): BookMetadata => ({ ...newProjectMetadata('Book', 'Author'), ...over })
const texts = (issues: { kind: string; text: string }[]) => issues.map((i) => `${i.kind}: ${i.text}`)

// A JPEG head: SOI, an APP0 segment of `pad` bytes, then a frame header of the given marker.
function jpeg(marker: number, components: number, pad = 14): string {
  const app0 = [0xff, 0xe0, (pad + 2) >> 8, (pad + 2) & 0xff, ...new Array(pad).fill(0)]
  const sof = [0xff, marker, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, components, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]
  return bytesToBase64(new Uint8Array([0xff, 0xd8, ...app0, ...sof, 0xff, 0xd9]))
}

describe('pre-flight checks', () => {
  it('lists the general checks in order and blocks an empty book', () => {
    const issues = preflightIssues(card('digital-pdf'), meta({ title: '', author: '' }), 0, [])
    expect(texts(issues)).toEqual([
      'error: Your book has no chapters to export.',
      'warning: No book title set. Add it in the Metadata tab.',
      'warning: No author name set.',
    ])
    expect(texts(preflightIssues(card('ingramspark'), meta({ title: '   ' }), 1, ['<p>x</p>']))).toEqual([
      'warning: No book title set. Add it in the Metadata tab.',
    ])
  })

  it('asks a Kindle book for its cover; a D2D book gets only the size warning', () => {
    expect(texts(preflightIssues(card('kdp'), meta(), 1, ['<p>x</p>']))).toEqual(['warning: No cover image. KDP requires one.'])
    expect(preflightIssues(card('d2d'), meta(), 1, ['<p>x</p>'])).toEqual([])
    const huge = 'x'.repeat(45_100_000)
    expect(texts(preflightIssues(card('d2d'), meta(), 1, [huge]))).toEqual([
      'warning: Estimated EPUB size is 90.0 MB. D2D rejects EPUBs larger than 90 MB. Consider reducing embedded images or fonts.',
    ])
    expect(estimateEpubBytes(null, ['ab', 'c'])).toBe(6 + 4 * 1_048_576)
  }, 60_000)

  it('checks the cover size to the byte, from the length of its text', () => {
    expect(base64ByteLength('')).toBe(0)
    expect(base64ByteLength('QUJD')).toBe(3)
    expect(base64ByteLength('QUI=')).toBe(2)
    expect(base64ByteLength('QQ==')).toBe(1)
    const cover = (base64: string): CoverImage => ({ base64, mimeType: 'image/png', width: 1, height: 1 })
    expect(coverIssues(cover('A'.repeat(69_905_067) + '='))).toEqual([])
    expect(texts(coverIssues(cover('A'.repeat(69_905_068))))).toEqual([
      'error: Cover image is 50.0 MB. KDP rejects covers larger than 50 MB. Re-import a compressed JPEG, target 2560×1600 RGB, under 50 MB.',
    ])
  }, 60_000)

  it('finds CMYK JPEG covers from their frame header', () => {
    expect(isCmykJpeg(jpeg(0xc2, 4))).toBe(true)
    expect(isCmykJpeg(jpeg(0xc0, 3))).toBe(false)
    expect(isCmykJpeg(jpeg(0xc0, 4, 2040))).toBe(false) // frame header beyond byte 2,048
    expect(isCmykJpeg(jpeg(0xc0, 4, 1000))).toBe(true)
    expect(isCmykJpeg('')).toBe(false)
    expect(isCmykJpeg('not base64 at all!')).toBe(false)
    const cmyk = { base64: jpeg(0xc2, 4), width: 1, height: 1 }
    expect(texts(coverIssues({ ...cmyk, mimeType: 'image/jpeg' }))).toEqual([
      'error: Cover is in CMYK color space. KDP requires RGB. Re-export your cover as RGB JPEG.',
    ])
    expect(coverIssues({ ...cmyk, mimeType: 'image/png' })).toEqual([])
  })

  it('applies the KDP paperback rules with the dialog choices', () => {
    const paperback = (trimSizeId: string, interiorColor: 'bwWhite' | 'stdColor', estimatedPages: number) =>
      texts(preflightIssues(card('kdp-paperback'), meta(), 1, ['<p>x</p>'], { trimSizeId, interiorColor, estimatedPages }))
    const cover = 'warning: Cover is uploaded to KDP separately — this PDF does not include it.'
    expect(paperback('6x9', 'bwWhite', 828)).toEqual([cover])
    expect(paperback('6x9', 'bwWhite', 746)).toEqual([
      cover,
      "warning: Close to KDP's cap for this trim and color (828 pages max). Verify final page count after export.",
    ])
    expect(paperback('8.27x11.69', 'stdColor', 5000)).toEqual([
      cover,
      'error: KDP A4 trim does not support Std color. Choose Premium color, B&W white, or B&W cream — or switch to a non-A4 trim.',
    ])
    // Too many pages by the words is refused, as the back end refuses it; too few by the words
    // is only an estimate, which the typeset book's count decides at export.
    expect(paperback('5x8', 'stdColor', 900)).toEqual([
      cover,
      'error: KDP Profile A in Std color supports 72–600 pages; this book has 900 pages. Reduce content, change color choice, or pick a higher-cap trim.',
    ])
    expect(paperback('5x8', 'stdColor', 60)).toEqual([
      cover,
      'warning: KDP Profile A in Std color requires at least 72 pages; the word count suggests about 60. The page count of the typeset book decides when the PDF is made.',
    ])
    expect(paperback('4x4', 'bwWhite', 100)).toEqual([cover, 'error: Unknown trim size: 4x4'])
  })
})
